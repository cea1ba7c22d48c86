// allocation_test.cpp -- play frames allocate nothing: the global operator new is counted.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "sound/effect_slots.h"
#include "support/allocation_counter.h"
#include "support/game_harness.h"

namespace {

// A busy board: movers in both directions, blinking goals, obstacles on the floor the ball
// keeps landing on, and a goal it reaches now and then.
void LoadBusyStages() {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    LoadStageText(stage, {"g w b w b w b w b w b w b w b g",
                          "",
                          "  wwwwwwww   bbbbbbbb   g g g g",
                          "",
                          "",
                          "b   b   b   b   b   b   b   b",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "  g",
                          "",
                          "",
                          "",
                          "",
                          "          *       *     g     *"});
  }
}

// The frame's buttons: each 200-frame cycle turns the aim a few degrees right, charges a
// launch and turns the aim back, so the ball rises into the goal on some cycles and slides
// into a floor obstacle on others.
FrameButtons ScriptedButtons(int frame) {
  const int tilt = (frame / 200) % 6;
  const int phase = frame % 200;
  FrameButtons buttons;
  if (phase < tilt) {
    buttons.right = kHeld;
  } else if (phase >= 60 && phase < 70) {
    buttons.middle = kHeld;
  } else if (phase >= 150 && phase < 150 + tilt) {
    buttons.left = kHeld;
  }
  return buttons;
}

TEST(PlayFrameAllocations, TenThousandFramesOnABusyBoardAllocateNothing) {
  ResetGameState();
  LoadBusyStages();
  // Warm up once outside the count: first use of the loopback socket and the recorder.
  RunFrames(2);

  const AllocationCounter counter(AllocationCounter::kEveryThread);
  for (int frame = 0; frame < 10000; ++frame) {
    RunFrame(ScriptedButtons(frame));
  }
  const long allocations = counter.Count();

  EXPECT_EQ(allocations, 0);
  // The script really did exercise the board.
  EXPECT_GT(Effects().CountOf(kEffectMiss), 0);
  EXPECT_GT(Effects().CountOf(kEffectClear), 0);
  EXPECT_GT(Effects().CountOf(kEffectLaunch), 10);
  std::printf("misses %d clears %d launches and bounces %d\n", Effects().CountOf(kEffectMiss),
              Effects().CountOf(kEffectClear), Effects().CountOf(kEffectLaunch));
}

}  // namespace
