// progression_test.cpp -- movers, goal pictures, clears, misses, stage wraps and run starts.
#include <gtest/gtest.h>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "net/score_report.h"
#include "sound/effect_slots.h"
#include "support/game_harness.h"

namespace {

class ProgressionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }

  // Puts the ball's collision box right over the cell at (x, y).
  static void PutBallOnCell(float x, float y) { PlaceBall(x - 8, y); }
};

// A cycle is 256 frames: 63 steps forward, 128 back, 64 forward and one frame that only resets the
// counter. That makes 127 steps one way against 128 the other, so a mover drifts by -0.5 pixel per
// cycle: -1.0 after 512 frames and -5.0 after 2560.
TEST_F(ProgressionTest, MoversCreepHalfAPixelPerCycle) {
  const struct {
    std::int32_t kind;
    int frames;
    float dx, dy;
    std::int32_t counter;
  } cases[] = {
      {KindHorizontal, 63, 31.5f, 0, 63},   {KindHorizontal, 191, -32.5f, 0, 191},
      {KindHorizontal, 255, -0.5f, 0, 255}, {KindHorizontal, 256, -0.5f, 0, 0},
      {KindHorizontal, 512, -1.0f, 0, 0},   {KindVertical, 256, 0, -0.5f, 0},
      {KindVertical, 64, 0, 31.0f, 64},     {KindVertical, 2560, 0, -5.0f, 0},
  };
  for (const auto& c : cases) {
    StageObject object = MakeCellObject(c.kind, 0, 0);
    for (int i = 0; i < c.frames; ++i) {
      if (c.kind == KindHorizontal) {
        MoveObjectHorizontally(object);
      } else {
        MoveObjectVertically(object);
      }
    }
    // Half-pixel steps at these sizes are exact in a float, so the offsets from the starting
    // edges, 320 and 352, can be compared for equality.
    EXPECT_EQ(object.quad.vertices[0].x - 320.0f, c.dx) << "kind " << c.kind << " " << c.frames;
    EXPECT_EQ(object.quad.vertices[2].y - 352.0f, c.dy) << "kind " << c.kind << " " << c.frames;
    EXPECT_EQ(object.counter, c.counter);
  }
}

// The counter is raised before it is tested: 255 becomes 256, which ends the cycle and skips that
// frame's move. Values already past the end, such as 1000, take the same path, and the next call
// is the first forward step.
TEST_F(ProgressionTest, MoverCounterAtOrPastItsCycleRestartsWithoutMoving) {
  for (std::int32_t start : {255, 256, 1000}) {
    StageObject object = MakeCellObject(KindHorizontal, 0, start);
    MoveObjectHorizontally(object);
    EXPECT_EQ(object.counter, 0) << start;
    EXPECT_EQ(object.quad.vertices[0].x, 320.0f) << start;
    MoveObjectHorizontally(object);
    EXPECT_EQ(object.quad.vertices[0].x, 320.5f) << start;
  }
}

// The picture follows the counter after its increment: 9 becomes 10 and shows the cell at 38, 19
// becomes 20 and goes back to 42. The cell is 4 texels wide in a 64-texel texture, hence the
// division by 64 and the 0.0625 in v.
TEST_F(ProgressionTest, GoalPictureChangesEveryTenFrames) {
  const struct {
    std::int32_t counterBefore;
    float cellLeft;
  } cases[] = {{0, 42}, {8, 42}, {9, 38}, {18, 38}, {19, 42}, {28, 42}, {29, 38}};
  for (const auto& c : cases) {
    g_objects[0] = MakeCellObject(KindFixed, 1, c.counterBefore);
    UpdateObjects();
    const ScreenVertex* v = g_objects[0].quad.vertices;
    EXPECT_EQ(g_objects[0].counter, c.counterBefore + 1);
    EXPECT_EQ(v[0].u, c.cellLeft / 64) << "counter " << g_objects[0].counter;
    EXPECT_EQ(v[1].u, (c.cellLeft + 4) / 64);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[3].v, 0.0625f);
    EXPECT_EQ(v[0].x, 320.0f);
  }
}

TEST_F(ProgressionTest, UpdateTreatsEachKindAndSkipsFreeEntries) {
  g_objects[0] = MakeCellObject(KindFixed, 0, 5);        // obstacle: counts, never moves
  g_objects[1] = MakeCellObject(KindSpecialGoal, 1, 5);  // special goal: nothing at all
  g_objects[2] = MakeCellObject(KindHorizontal, 0, 5);
  g_objects[2].active = 0;
  g_objects[3] = MakeCellObject(KindVertical, 0, 5);
  const float uSpecial = g_objects[1].quad.vertices[0].u;
  // Twenty updates take a counter from 5 to 25, all within a mover's first forward stretch, so the
  // vertical one ends 10 pixels lower, at 330.
  for (int i = 0; i < 20; ++i) UpdateObjects();
  EXPECT_EQ(g_objects[0].counter, 25);
  EXPECT_EQ(g_objects[0].quad.vertices[0].x, 320.0f);
  // A goal at counter 25 would show the cell at 42, so 38 tells the obstacle's picture apart from
  // the goal's alternation.
  EXPECT_EQ(g_objects[0].quad.vertices[0].u, 38 / 64.0f);
  EXPECT_EQ(g_objects[1].counter, 5);
  EXPECT_EQ(g_objects[1].quad.vertices[0].u, uSpecial);
  EXPECT_EQ(g_objects[2].counter, 5);
  EXPECT_EQ(g_objects[2].quad.vertices[0].x, 320.0f);
  EXPECT_EQ(g_objects[3].counter, 25);
  EXPECT_EQ(g_objects[3].quad.vertices[0].y, 330.0f);
}

// A fixed goal leads one stage on and a special goal three. A result past 14 becomes stage 1
// rather than carrying the excess over: from 13 a special goal gives 16, and the next stage is 1,
// not 2. Stage 11 plus 3 is exactly 14 and is kept.
TEST_F(ProgressionTest, ClearAdvancesAndWrapsTheStage) {
  const struct {
    std::int32_t stage;
    std::int32_t kind;
    std::int32_t next;
  } cases[] = {
      {1, KindFixed, 2},        {13, KindFixed, 14},       {14, KindFixed, 1},
      {5, KindSpecialGoal, 8},  {11, KindSpecialGoal, 14}, {12, KindSpecialGoal, 1},
      {13, KindSpecialGoal, 1}, {14, KindSpecialGoal, 1},
  };
  for (const auto& c : cases) {
    ResetGameState();
    g_objects[0] = MakeCellObject(c.kind, 1, 0);
    PutBallOnCell(320, 320);
    g_stageNo = c.stage;
    g_stageTime = 321;
    g_frameNo = kScenePlay;
    CheckCollisions();
    EXPECT_EQ(g_stageNo, c.next) << "stage " << c.stage << " kind " << c.kind;
    EXPECT_EQ(g_nextStage, c.next);
    EXPECT_EQ(g_clearedStage, c.stage);
    // The time has to be copied before the stage time is zeroed, or the clear would report 0.
    EXPECT_EQ(g_clearTime, 321);
    EXPECT_EQ(g_requestKind, 1);
    EXPECT_EQ(g_stageTime, 0);
    EXPECT_EQ(g_frameNo, kSceneBuild);
    EXPECT_TRUE(g_popActive);
    // The set-up width of 16 times 5: the pop was started exactly once.
    EXPECT_EQ(g_numberQuads[0].vertices[2].x - g_numberQuads[0].vertices[0].x, 80.0f);
    ASSERT_EQ(Effects().count(), 1);
    EXPECT_EQ(Effects().slot(0), kEffectClear);
  }
}

// The last row guards the order of capping and narrowing: 2000000000 cut to 16 bits first would be
// 37888, which is below the cap and would pass for a real time.
TEST_F(ProgressionTest, ClearTimeIsCappedAtSixtyThousand) {
  const struct {
    std::int32_t stageTime;
    std::uint16_t reported;
  } cases[] = {{0, 0}, {59999, 59999}, {60000, 60000}, {60001, 60000}, {2000000000, 60000}};
  for (const auto& c : cases) {
    ResetGameState();
    g_objects[0] = MakeCellObject(KindFixed, 1, 0);
    PutBallOnCell(320, 320);
    g_stageTime = c.stageTime;
    CheckCollisions();
    EXPECT_EQ(g_clearTime, c.reported) << c.stageTime;
  }
}

TEST_F(ProgressionTest, MissKeepsStageAndTimeAndAsksForARebuild) {
  for (std::int32_t kind : {KindFixed, KindHorizontal, KindVertical}) {
    ResetGameState();
    g_objects[0] = MakeCellObject(kind, 0, 0);
    PutBallOnCell(320, 320);
    g_stageNo = 6;
    g_stageTime = 77;
    // A value unlike the stage time, so a miss that wrongly recorded a clear time would show.
    g_clearTime = 12;
    g_frameNo = kScenePlay;
    CheckCollisions();
    EXPECT_EQ(g_stageNo, 6);
    EXPECT_EQ(g_stageTime, 77);
    EXPECT_EQ(g_clearTime, 12);
    EXPECT_EQ(g_frameNo, kSceneBuild);
    EXPECT_FALSE(g_popActive);
    ASSERT_EQ(Effects().count(), 1);
    EXPECT_EQ(Effects().slot(0), kEffectMiss);
  }
}

TEST_F(ProgressionTest, NoTouchChangesNothing) {
  g_objects[0] = MakeCellObject(KindFixed, 1, 0);
  g_objects[1] = MakeCellObject(KindFixed, 0, 0);
  g_objects[1].active = 0;
  // The goal's box ends at 352 and the ball's begins at 353.
  PutBallOnCell(320, 353);  // one pixel clear of the goal's box
  g_stageTime = 5;
  g_frameNo = kScenePlay;
  CheckCollisions();
  EXPECT_EQ(g_frameNo, kScenePlay);
  EXPECT_EQ(g_stageTime, 5);
  EXPECT_EQ(Effects().count(), 0);
  // A free entry is never tested, even right under the ball.
  PutBallOnCell(320, 320);
  g_objects[0].active = 0;
  g_objects[1].active = 0;
  CheckCollisions();
  EXPECT_EQ(g_frameNo, kScenePlay);
}

// The obstacle covers 320 to 352 and the goal 352 to 384, and the ball's box starts at 336, so it
// overlaps both. The miss does not end the pass: the goal in the next entry is still handled, and
// the stage advances from 2 to 3. Swapping the two entries would swap the sounds.
TEST_F(ProgressionTest, GoalAndObstacleInOneFrameAreHandledInPoolOrder) {
  g_objects[0] = MakeCellObject(KindFixed, 0, 0);
  g_objects[1] = MakeCellObject(KindFixed, 1, 0);
  TranslateQuad(g_objects[1].quad, 32, 0, 0);
  PutBallOnCell(336, 320);
  g_stageNo = 2;
  CheckCollisions();
  ASSERT_EQ(Effects().count(), 2);
  EXPECT_EQ(Effects().slot(0), kEffectMiss);
  EXPECT_EQ(Effects().slot(1), kEffectClear);
  EXPECT_EQ(g_stageNo, 3);
  EXPECT_EQ(g_clearedStage, 2);
  EXPECT_EQ(g_frameNo, kSceneBuild);
}

// Each field gets a value that differs from its run-start value, so a field the reset forgets
// shows up. The clear time is the exception that must survive, and the reset plays no effect.
TEST_F(ProgressionTest, ResetRunStartsAtStageOneAndKeepsTheLastClearTime) {
  g_stageNo = 9;
  g_stageTime = 4444;
  g_clearTime = 321;
  g_clearedStage = 8;
  g_nextStage = 9;
  g_aimAngle = 12;
  g_launchPower = 7;
  ResetRun();
  EXPECT_EQ(g_stageNo, 1);
  EXPECT_EQ(g_stageTime, 0);
  EXPECT_EQ(g_clearedStage, 0);
  EXPECT_EQ(g_nextStage, 1);
  EXPECT_EQ(g_clearTime, 321);
  EXPECT_EQ(g_requestKind, 1);
  EXPECT_EQ(g_aimAngle, 90.0f);
  EXPECT_EQ(g_launchPower, 0.0f);
  EXPECT_EQ(Effects().count(), 0);
}

}  // namespace
