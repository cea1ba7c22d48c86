// score_report_test.cpp -- what clears and run starts report to a loopback score server.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "sound/effect_slots.h"
#include "support/fake_score_server.h"
#include "support/game_harness.h"

namespace {

struct ResultReport {
  std::uint16_t clearedStage;
  std::uint16_t clearTime;
  std::uint16_t nextStage;
};

// The result request's fields: length 14, kind 1, player id, cleared stage, time, next stage.
ResultReport DecodeResult(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size(), 14u);
  if (bytes.size() < 14) return {};
  auto field = [&](int i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  EXPECT_EQ(field(0), 14);
  EXPECT_EQ(field(1), 1);
  return {field(3), field(4), field(5)};
}

// The answer to every result: length 10, kind 1, id 0, number 9, time 8.
const std::vector<std::uint8_t> kAnswer = {0x0A, 0x00, 0x01, 0x00, 0x00,
                                           0x00, 0x09, 0x00, 0x08, 0x00};

class ScoreReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    server_.SetReply(kAnswer);
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
  }
  void TearDown() override { PointScoreExchangesNowhere(); }

  FakeScoreServer server_;
};

// Two goals touched in one frame clear twice: the second clear starts from the stage the
// first one reached, with the time it left behind, and each clear sends its own report.
TEST_F(ScoreReportTest, TwoGoalsInOneFrameClearTwiceAndSendTwoReports) {
  const struct {
    const char* name;
    std::int32_t secondKind;
    std::int32_t lastStage;  // one stage on from 5, or the special goal's three
  } cases[] = {{"two plain goals", KindFixed, 6},
               {"a plain and a special goal", KindSpecialGoal, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGameState();
    FakeScoreServer server;  // this case's reports alone
    server.SetReply(kAnswer);
    SetScoreServerEndpoint("127.0.0.1", server.Port());
    g_objects[0] = MakeCellObject(KindFixed, 1, 0, 320);
    g_objects[1] = MakeCellObject(c.secondKind, 1, 0, 352);
    PlaceBall(328, 320);  // box 336..368: touches both
    g_stageNo = 4;
    g_stageTime = 900;
    CheckCollisions();
    ASSERT_TRUE(server.WaitForServed(2));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const ResultReport first = DecodeResult(requests[0]);
    const ResultReport second = DecodeResult(requests[1]);
    EXPECT_EQ(first.clearedStage, 4);
    EXPECT_EQ(first.clearTime, 900);
    EXPECT_EQ(first.nextStage, 5);
    EXPECT_EQ(second.clearedStage, 5);
    EXPECT_EQ(second.clearTime, 0);
    EXPECT_EQ(second.nextStage, c.lastStage);
    EXPECT_EQ(g_stageNo, c.lastStage);
    EXPECT_EQ(g_clearedStage, 5);  // the second report starts from the first clear's stage
    EXPECT_EQ(g_clearTime, 0);
    EXPECT_EQ(g_nextStage, c.lastStage);
    EXPECT_EQ(Effects().CountOf(kEffectClear), 2);
    EXPECT_EQ(g_numberQuads[0].vertices[2].x - g_numberQuads[0].vertices[0].x, 400.0f);
  }
}

TEST_F(ScoreReportTest, ClearShowsTheServersAnswerBeforeThePop) {
  g_objects[0] = MakeCellObject(KindFixed, 1);
  PlaceBall(312, 320);
  g_stageTime = 60123;
  CheckCollisions();
  ASSERT_TRUE(server_.WaitForServed(1));
  EXPECT_EQ(DecodeResult(server_.Requests().at(0)).clearTime, 60000);
  EXPECT_EQ(g_serverNumber, 9);
  EXPECT_EQ(g_serverTime, 8);
  EXPECT_TRUE(g_popActive);
}

TEST_F(ScoreReportTest, RunStartReportsFromStageZeroToOneWithTheLastClearTime) {
  g_clearTime = 432;
  g_stageNo = 7;
  ResetRun();
  ASSERT_TRUE(server_.WaitForServed(1));
  const ResultReport start = DecodeResult(server_.Requests().at(0));
  EXPECT_EQ(start.clearedStage, 0);
  EXPECT_EQ(start.clearTime, 432);
  EXPECT_EQ(start.nextStage, 1);
  EXPECT_EQ(g_stageNo, 1);
}

TEST_F(ScoreReportTest, MissReportsNothing) {
  g_objects[0] = MakeCellObject(KindFixed, 0);
  PlaceBall(312, 320);
  CheckCollisions();
  EXPECT_EQ(server_.ConnectionCount(), 0);
}

TEST(ScoreReportUnreachable, ClearGoesAheadWhenTheServerRefuses) {
  ResetGameState();  // exchanges go to a port that refuses at once
  g_serverNumber = 77;
  g_objects[0] = MakeCellObject(KindFixed, 1);
  PlaceBall(312, 320);
  g_stageNo = 3;
  CheckCollisions();
  EXPECT_EQ(g_stageNo, 4);
  EXPECT_EQ(g_serverNumber, 77);
  EXPECT_TRUE(g_popActive);
}

}  // namespace
