// frame_order_test.cpp -- the order of a frame's steps, seen through what one frame leaves behind.
// Every frame runs through the program's own frame cycle (the harness drives StepFrame), so
// moving one step of the frame past another fails a row here.
#include <gtest/gtest.h>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "input/input_state.h"
#include "net/score_report.h"
#include "sound/effect_slots.h"
#include "support/game_harness.h"

namespace {

// Puts an object of this kind in the first pool entry, over the cell whose top-left corner is
// (left, 320).
void PutCellObject(float left, std::int32_t kind, std::int32_t isGoal) {
  g_objects[0] = MakeCellObject(kind, isGoal, 0, left);
}

// The ball at rest in mid-air: with no flight frames and no power its next step stays put.
void HoldBallStill(float left, float top) {
  PlaceBall(left, top);
  g_flightFrames = 0;
  g_launchPower = 0;
}

float DigitWidth() { return g_numberQuads[0].vertices[2].x - g_numberQuads[0].vertices[0].x; }

struct OrderCase {
  const char* name;
  void (*arrange)();
  FrameButtons buttons;
  int heldKey;  // held on the scripted keyboard for the frame, or 0
  void (*check)();
};

const OrderCase kCases[] = {
    {"the ball steps before the collision pass: it falls onto the goal and clears",
     [] {
       PutCellObject(320, KindFixed, 1);
       PlaceBall(312, 287);  // box bottom 319, one pixel above the goal's
       g_flightFrames = 10;  // falls 4.8 pixels in this step
       g_launchPower = 0;
     },
     kNoButtons, 0,
     [] {
       EXPECT_EQ(g_frameNo, kSceneBuild);
       EXPECT_EQ(g_stageNo, 2);
       EXPECT_EQ(Effects().CountOf(kEffectClear), 1);
     }},
    {"movers move before the collision pass: half a pixel into the ball is a miss",
     [] {
       PutCellObject(320.5f, KindHorizontal, 0);  // box right edge 352, 353 after the step
       HoldBallStill(345, 320);                   // box left edge 353
     },
     kNoButtons, 0,
     [] {
       EXPECT_EQ(g_frameNo, kSceneBuild);
       EXPECT_EQ(g_stageNo, 1);
       EXPECT_EQ(Effects().CountOf(kEffectMiss), 1);
     }},
    {"the pop steps before the collision pass: this frame's clear shows it at full size",
     [] {
       PutCellObject(320, KindFixed, 1);
       HoldBallStill(312, 320);
     },
     kNoButtons, 0,
     [] {
       EXPECT_TRUE(g_popActive);
       EXPECT_EQ(DigitWidth(), 80.0f);
     }},
    {"the stage time counts after the collision pass: the clear keeps the time before it",
     [] {
       PutCellObject(320, KindFixed, 1);
       HoldBallStill(312, 320);
       g_stageTime = 50;
     },
     kNoButtons, 0,
     [] {
       EXPECT_EQ(g_clearTime, 50);
       EXPECT_EQ(g_stageTime, 1);
     }},
    {"the poll comes first and the controls last: a button is seen now and acts next frame",
     [] { HoldBallStill(312, 320); },
     {kHeld, 0, 0},
     0,
     [] {
       EXPECT_TRUE(g_mouseLeft);
       EXPECT_EQ(g_aimAngle, 90.0f);
     }},
    {"the keys are laid over this frame's poll", [] { HoldBallStill(312, 320); }, kNoButtons,
     kKeySpace,
     [] {
       EXPECT_TRUE(g_mouseMiddle);
       EXPECT_FALSE(g_mouseLeft);
     }},
    {"the F1 test is last: a restart wins over the rebuild this frame's clear asked for",
     [] {
       PutCellObject(320, KindFixed, 1);
       HoldBallStill(312, 320);
     },
     kNoButtons, kKeyF1,
     [] {
       EXPECT_EQ(g_stageNo, 2);
       EXPECT_EQ(g_frameNo, kSceneInit);
     }},
};

TEST(FrameOrder, EachStepSeesWhatTheStepsBeforeItLeft) {
  for (const OrderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetGameState();
    LoadStageText(1, {});
    ASSERT_EQ(RunFrame(), kSceneBuild);  // an empty board: only the pieces the row puts down
    c.arrange();
    if (c.heldKey != 0) SetKey(c.heldKey, true);
    ASSERT_EQ(RunFrame(c.buttons), kScenePlay);
    c.check();
  }
}

}  // namespace
