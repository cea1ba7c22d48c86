// score_lookup_game_test.cpp -- the whole game with a score host whose name server never
// answers: start-up, play frames and restarts keep going, each exchange within its bound.
#include <gtest/gtest.h>

#include <chrono>

#include "app/frame_cycle.h"
#include "app_fixture.h"
#include "game/scene.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "private_resolver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole game with a score host whose name server never answers: the start-up frame holds
// its two exchanges to the bound each, play frames keep coming, and so does a restart.
class GameWithSilentNameServer : public AppTest {
 protected:
  void SetUp() override {
    const std::string why = PrivateResolverUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    AppTest::SetUp();
  }
  void TearDown() override {
    if (!PrivateResolverUnavailable().empty()) return;
    WaitForScoreLookupsToEnd();
    SetScoreServerEndpoint(nullptr, 0);
    AppTest::TearDown();
  }
};

TEST_F(GameWithSilentNameServer, StartUpAndRestartStayWithinTheBoundAndFramesKeepComing) {
  LoopbackNameServer names(std::nullopt);
  ASSERT_TRUE(names.ok());
  SetScoreServerEndpoint("silent.quolva.test", kScorePort);

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "start-up" : "restart with F1");
    const auto begin = Clock::now();
    ASSERT_TRUE(RunFrame());  // initialisation: start report and hello, then the board
    EXPECT_LT(Clock::now() - begin, 2 * kExchangeLimit);
    EXPECT_EQ(g_frameNo, kScenePlay);

    const int presentsBefore = Device().presents;
    for (int frame = 0; frame < 10; ++frame) {
      const auto frameStart = Clock::now();
      ASSERT_TRUE(RunFrame());
      EXPECT_LT(Clock::now() - frameStart, kExchangeLimit) << "frame " << frame;
    }
    EXPECT_EQ(Device().presents, presentsBefore + 10);
    SetScriptedKey(*host_, kKeyF1, true);
    ASSERT_TRUE(RunFrame());
    SetScriptedKey(*host_, kKeyF1, false);
    ASSERT_EQ(g_frameNo, kSceneInit);
  }
  EXPECT_GE(names.Queries(), 1);
}

}  // namespace
