// message_loop_test.cpp -- events before frames, minimised stops frames, restore resets, close; the
// step that may not block; the pacer.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "app/frame_pacer.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "game/scene.h"
#include "render/hud_layout.h"
#include "render/textures.h"

namespace {

using K = HostEventKind;

class MessageLoopTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // An empty board: no stage text, no score exchange; frames are plain build and play frames.
    g_frameNo = kSceneBuild;
  }
  void Queue(std::initializer_list<K> kinds) {
    for (K kind : kinds) ASSERT_TRUE(host_->events.Push(kind));
  }
};

TEST_F(MessageLoopTest, EveryPendingEventIsHandledBeforeTheNextFrame) {
  Queue({K::Other, K::Other, K::Minimised, K::Restored, K::Other});
  int pendingAtFrame = -1;
  Device().onPresent = [&] {
    pendingAtFrame = host_->events.Pending();
    host_->events.Push(K::Close);
  };
  EXPECT_EQ(RunMessageLoop(), LoopEnd::Closed);
  EXPECT_EQ(Device().presents, 1);
  EXPECT_EQ(pendingAtFrame, 0);
  EXPECT_EQ(Device().resets, 1);  // the restore, before the frame
}

struct LoopCase {
  const char* name;
  std::vector<K> events;  // queued before the loop starts
  int framesBeforeClose;  // each Present queues a Close after this many frames (0: never)
  LoopEnd end;
  int frames;
  int resets;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopCases : public MessageLoopTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopCases, EndsAsExpected) {
  const LoopCase& c = GetParam();
  for (K kind : c.events) ASSERT_TRUE(host_->events.Push(kind));
  Device().onPresent = [&] {
    if (c.framesBeforeClose > 0 && Device().presents == c.framesBeforeClose) {
      host_->events.Push(K::EscapeKey);
    }
  };
  EXPECT_EQ(RunMessageLoop(), c.end);
  EXPECT_EQ(Device().presents, c.frames);
  EXPECT_EQ(Device().resets, c.resets);
  if (c.resets > 0) {
    EXPECT_GE(Device().stateSets, 6 * c.resets) << "states set again after reset";
  }
  EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Loop, LoopCases,
    ::testing::Values(
        // Minimised with nothing more to come: the loop waits instead of running frames; the
        // scripted source, having nothing to wait for, reports the wait as failed.
        LoopCase{"MinimisedRunsNoFrame", {K::Minimised}, 0, LoopEnd::WaitFailed, 0, 0},
        LoopCase{"CloseEndsBeforeAnyFrame", {K::Close, K::Other}, 0, LoopEnd::Closed, 0, 0},
        // Escape closes after what is already waiting: the restore still happens.
        LoopCase{"EscapeClosesAfterPending", {K::EscapeKey, K::Minimised, K::Restored}, 0,
                 LoopEnd::Closed, 0, 1},
        LoopCase{"FramesRunUntilEscape", {}, 5, LoopEnd::Closed, 5, 0},
        LoopCase{"RestoreResumesFrames", {K::Minimised, K::Restored}, 3, LoopEnd::Closed, 3, 1}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// A restore in the middle of play: the board layer holds a target texture by then, which the
// device will not be reset under, so the restore must let it go first.
TEST_F(MessageLoopTest, RestoreDuringPlayResetsTheDevice) {
  // The pictures and the background quad, which the layer is composed from.
  LoadTextures();
  SetupHudQuads();
  Device().onPresent = [&] {
    if (Device().presents == 2) {
      host_->events.Push(K::Minimised);
      host_->events.Push(K::Restored);
    }
    if (Device().presents == 4) host_->events.Push(K::Close);
  };
  EXPECT_EQ(RunMessageLoop(), LoopEnd::Closed);
  EXPECT_EQ(Device().presents, 4);
  EXPECT_EQ(Device().resets, 1);
  EXPECT_EQ(Device().failedResets, 0);
}

// The restore resets the device the way a lost Present does: when that reset fails, the next
// frame tries again and draws only once it succeeds.
TEST_F(MessageLoopTest, RestoreWhoseResetFailsIsRetriedByTheNextFrame) {
  Queue({K::Minimised, K::Restored});
  Device().failResets = 1;
  Device().onPresent = [&] { host_->events.Push(K::Close); };
  EXPECT_EQ(RunMessageLoop(), LoopEnd::Closed);
  EXPECT_EQ(Device().resets, 2);
  EXPECT_EQ(Device().presents, 1);
  EXPECT_GE(Device().stateSets, 6) << "states set again after the reset";
}

TEST_F(MessageLoopTest, FailedFrameEndsTheLoop) {
  g_frameNo = 0;
  EXPECT_EQ(RunMessageLoop(), LoopEnd::FrameFailed);
  EXPECT_EQ(Device().presents, 0);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MessageLoopTest, EachFrameYieldsOneMillisecond) {
  Device().onPresent = [&] {
    if (Device().presents == 3) host_->events.Push(K::Close);
  };
  EXPECT_EQ(RunMessageLoop(), LoopEnd::Closed);
  EXPECT_GE(host_->events.SleptMilliseconds(), 3u);
}

// A browser's main-loop callback may not block: its step runs a frame only in the pacer's slot,
// never sleeps, and returns at once where the native step would wait for a minimised window.
struct StepCase {
  const char* name;
  std::vector<K> events;  // queued before the step
  bool slotAhead;         // the pacer's next slot is still to come
  bool goOn;
  LoopEnd end;            // when not going on
  int frames;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class NonBlockingStep : public MessageLoopTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(NonBlockingStep, RunsAtMostOneFrameAndNeverWaits) {
  const StepCase& c = GetParam();
  for (K kind : c.events) ASSERT_TRUE(host_->events.Push(kind));
  g_framePacer = {};
  if (c.slotAhead) g_framePacer.nextFrameAt = ~std::uint64_t{0} / 2;
  LoopEnd end = LoopEnd::WaitFailed;
  EXPECT_EQ(StepMessageLoop(LoopBlocking::Forbidden, end), c.goOn);
  if (!c.goOn) {
    EXPECT_EQ(end, c.end);
  }
  EXPECT_EQ(Device().presents, c.frames);
  EXPECT_EQ(host_->events.Pending(), 0) << "every waiting event is handled in the step";
  EXPECT_EQ(host_->events.SleptMilliseconds(), 0u);
  if (c.frames > 0) {
    EXPECT_FALSE(FrameIsDue(g_framePacer, 0)) << "the frame did not advance the schedule";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Step, NonBlockingStep,
    ::testing::Values(
        StepCase{"FrameInItsSlot", {K::Other}, false, true, LoopEnd::Closed, 1},
        StepCase{"NoFrameBeforeItsSlot", {K::Other}, true, true, LoopEnd::Closed, 0},
        // The native step would block in WaitEvent here (and the scripted source fail it).
        StepCase{"MinimisedReturnsWithoutWaiting", {K::Minimised}, false, true, LoopEnd::Closed, 0},
        StepCase{"RestoredDrawsAgain", {K::Minimised, K::Restored}, false, true, LoopEnd::Closed, 1},
        StepCase{"CloseEndsTheProgram", {K::Other, K::Close}, false, false, LoopEnd::Closed, 0},
        StepCase{"EscapeEndsAfterPending", {K::EscapeKey, K::Other}, false, false, LoopEnd::Closed,
                 0}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(MessageLoopTest, NonBlockingStepEndsOnAFailedFrame) {
  g_framePacer = {};
  g_frameNo = 0;
  LoopEnd end = LoopEnd::Closed;
  EXPECT_FALSE(StepMessageLoop(LoopBlocking::Forbidden, end));
  EXPECT_EQ(end, LoopEnd::FrameFailed);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST(FramePacer, HoldsFramesToSixtyASecondWithoutBursting) {
  struct Step {
    std::uint64_t now;
    std::uint64_t wait;
  };
  const std::uint64_t T = kFrameIntervalMicros;
  const Step steps[] = {
      {1000000, 0},                   // first frame opens the schedule
      {1000000 + 2000, T - 2000},     // unpaced display: a fast frame waits out its slot
      {1000000 + 2 * T, 0},           // exactly on its slot
      {1000000 + 3 * T + 100, 0},     // a little late: no wait, schedule kept
      {1000000 + 4 * T - 300, 0},     // vsync jitter: on time, schedule starts again here
      {1000000 + 4 * T - 300 + 1000, T - 1000},  // the schedule counts from the jittered frame
      {1000000 + 5 * T - 300 + 1000, T - 1000},
      {1000000 + 7 * T - 300 + 2000, T},  // late: the next frame waits a whole period, so this
                                          // one is not replaced within milliseconds
      {1000000 + 8 * T + 1700 + 800, T - 800},  // the schedule counts from the late frame
      {1000000 + 12 * T, T},          // a stall (a clear waiting for the server): held a whole
                                      // period too, the schedule restarts instead of catching up
      {1000000 + 13 * T + 2000, T - 2000},
      {1000000 + 15 * T + 300, 0},    // a hair late, within the jitter: on time, schedule kept
      {1000000 + 16 * T - 2000, 2000},
  };
  FramePacer pacer;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    EXPECT_EQ(NextFrameWait(pacer, step.now), step.wait);
  }
}

// The step that may not sleep asks FrameIsDue instead: a frame is due once the wait the blocking
// step would have slept is over, and not before (beyond the jitter).
TEST(FramePacer, FrameIsDueWhenTheBlockingWaitWouldEnd) {
  const std::uint64_t T = kFrameIntervalMicros;
  // Frame ends: on time, fast, a little late, within the jitter, late, a stall.
  const std::uint64_t ends[] = {1000000,          1000000 + 2000,       1000000 + 2 * T + 100,
                                1000000 + 3 * T - 300, 1000000 + 5 * T,  1000000 + 12 * T,
                                1000000 + 13 * T + 2000};
  FramePacer pacer;
  EXPECT_TRUE(FrameIsDue(pacer, 0)) << "before the first frame";
  for (std::uint64_t end : ends) {
    SCOPED_TRACE(end);
    const std::uint64_t wait = NextFrameWait(pacer, end);
    EXPECT_TRUE(FrameIsDue(pacer, end + wait));
    EXPECT_TRUE(FrameIsDue(pacer, end + wait + 10 * T)) << "a late step still runs its frame";
    if (wait > kVsyncJitterMicros) {
      EXPECT_TRUE(FrameIsDue(pacer, end + wait - kVsyncJitterMicros));
      EXPECT_FALSE(FrameIsDue(pacer, end + wait - kVsyncJitterMicros - 1));
    }
  }
}

TEST(FramePacer, SixtyHertzVsyncNeverWaits) {
  FramePacer pacer;
  std::uint64_t now = 5000000;
  std::uint64_t waited = 0;
  // A 60 Hz display: 1/60 s between frames, a little slower than the pacing interval.
  for (int frame = 0; frame < 600; ++frame) {
    waited += NextFrameWait(pacer, now + frame * 1000000ull / 60);
  }
  EXPECT_EQ(waited, 0u);
}

}  // namespace
