// frame_allocation_test.cpp -- whole play frames on the headless device allocate nothing, nor
// do the frames of a watched proof.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frame_cycle.h"
#include "app/proof_watch.h"
#include "app_fixture.h"
#include "game/proof_recorder.h"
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

// The proof's bytes at the first ask; the ending kept without allocating.
class StillWatchSource final : public WatchSource {
 public:
  WatchFetch FetchProof(std::uint8_t* out, std::size_t capacity, std::size_t* count) override {
    std::memcpy(out, bytes.data(), bytes.size() < capacity ? bytes.size() : capacity);
    *count = bytes.size();
    return WatchFetch::kReady;
  }
  void ShowWatchEnded(WatchEnd how, const char* /*text*/) override {
    ended = true;
    end = how;
  }
  std::vector<std::uint8_t> bytes;
  bool ended = false;
  WatchEnd end = WatchEnd::kWatched;
};

TEST_F(FrameAllocationTest, WatchFramesAllocateNothing) {
  SetScoreServerEndpoint("127.0.0.1", 1);  // refused at once: the recording's reports cost nothing
  // Two seconds of stage 1 with a launch, as recorded so far: a proof whose frames run out
  // before any clear, so the watch runs its build, play and end frames, then stays still.
  ASSERT_TRUE(RunFrame());
  for (int frame = 0; frame < 120; ++frame) {
    SetScriptedButtons(*host_, frame < 20, false, frame >= 30 && frame < 40);
    ASSERT_TRUE(RunFrame());
  }
  ASSERT_TRUE(g_proofRecording);
  const auto proof = std::make_unique<Proof>(g_proofRecord);
  proof->claimedTime = proof->start.stageTime + proof->frameCount - 1;
  StillWatchSource source;
  source.bytes.resize(kProofLongestBytes);
  source.bytes.resize(EncodeProof(*proof, source.bytes.data(), source.bytes.size()));
  ASSERT_FALSE(source.bytes.empty());

  TearDown();
  SetUp();
  StartProofWatch(source);
  // Initialise, then take the bytes and draw the board a first time (its cached layer is made
  // then): set-up may allocate.
  ASSERT_TRUE(RunFrame());
  ASSERT_TRUE(RunFrame());
  CountingPerformance quiet;
  EffectPerformance* const headless = g_pPerformance;
  g_pPerformance = &quiet;
  SetDebugTextHandler(CountRateLine);

  const AllocationCounter allocations(AllocationCounter::kThisThread);
  int frames = 0;
  for (; frames < 400 && !source.ended; ++frames) {
    g_testClock += 16;
    ASSERT_TRUE(RunFrame());
  }
  for (int still = 0; still < 30; ++still) ASSERT_TRUE(RunFrame());
  const long allocated = allocations.Count();
  g_pPerformance = headless;
  StopProofWatch();
  SetScoreServerEndpoint(nullptr, 0);
  EXPECT_EQ(allocated, 0);
  EXPECT_TRUE(source.ended);
  EXPECT_EQ(source.end, WatchEnd::kNotCleared);
  EXPECT_EQ(frames, 1 + proof->frameCount) << "the build, then the play frames";
  EXPECT_GT(quiet.plays, 0) << "the watch never launched the ball";
}

}  // namespace
