// frame_allocation_test.cpp -- whole play frames on the headless device allocate nothing.
#include <gtest/gtest.h>

#include "app/frame_cycle.h"
#include "app_fixture.h"
#include "game/scene.h"
#include "net/score_endpoint.h"
#include "platform/host_debug_log.h"
#include "sound/effect_slots.h"
#include "support/allocation_counter.h"
#include "support/fake_score_server.h"

namespace {

using FrameAllocationTest = AppTest;

// The headless sound output keeps a list of the effects it played, which grows; the game's own
// effect path is what is measured, so a performance that only counts stands in for it.
class CountingPerformance : public EffectPerformance {
 public:
  bool PlaySegment(EffectSegment&) override {
    ++plays;
    return true;
  }
  int plays = 0;
};

int g_rateLines = 0;
void CountRateLine(const char*) { ++g_rateLines; }

TEST_F(FrameAllocationTest, PlayFramesAllocateNothing) {
  FakeScoreServer server;
  server.SetReply({6, 0, 0, 0, 42, 0});
  SetScoreServerEndpoint("127.0.0.1", server.Port());
  ASSERT_TRUE(RunFrame());  // initialise and build: loading may allocate
  ASSERT_TRUE(RunFrame());
  ASSERT_EQ(g_frameNo, kScenePlay);

  CountingPerformance quiet;
  EffectPerformance* const headless = g_pPerformance;
  ASSERT_NE(headless, nullptr);
  g_pPerformance = &quiet;
  SetDebugTextHandler(CountRateLine);  // the fixture's capture keeps strings

  // Only this thread's allocations count: the music's worker refills on its own thread.
  const AllocationCounter allocations(AllocationCounter::kThisThread);
  for (int frame = 0; frame < 240; ++frame) {
    // Aim, charge and launch on the way: every part of the play frame gets its turn.
    SetScriptedButtons(*host_, frame % 40 < 10, false, frame % 60 >= 20 && frame % 60 < 30);
    g_testClock += 16;
    ASSERT_TRUE(RunFrame());
    if (g_frameNo != kScenePlay) break;  // a clear or miss exchanges with the server
  }
  const long allocated = allocations.Count();
  g_pPerformance = headless;
  SetScoreServerEndpoint(nullptr, 0);
  EXPECT_EQ(allocated, 0);
  EXPECT_GT(quiet.plays, 0) << "the frames never launched the ball";
  EXPECT_GT(g_rateLines, 0) << "no frame wrote its rate line";
}

}  // namespace
