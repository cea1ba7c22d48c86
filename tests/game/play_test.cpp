// play_test.cpp -- whole play frames on small stages: launch, bounce, miss and clear.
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

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    EXPECT_EQ(RunFrame(), kSceneBuild);
  }

  static float BallBottom() { return g_ball.vertices[2].y; }
};

TEST_F(PlayTest, ButtonsActOneFrameLate) {
  RunFrame({kHeld, 0, 0});
  EXPECT_EQ(g_aimAngle, 90.0f);
  EXPECT_TRUE(g_mouseLeft);
  RunFrame();
  EXPECT_EQ(g_aimAngle, 91.0f);
  RunFrame();
  EXPECT_EQ(g_aimAngle, 91.0f);
}

TEST_F(PlayTest, LaunchFromTheFloorPlaysOneSoundAndRises) {
  // Let the ball drop and come to rest on the floor.
  RunFrames(400);
  ASSERT_EQ(BallBottom(), 768.0f);
  Effects().Clear();
  RunFrame(kMiddleHeld);  // seen by this frame's controls
  EXPECT_EQ(Effects().count(), 0);
  RunFrame(kMiddleHeld);  // launched by the next frame's flight step
  EXPECT_EQ(Effects().count(), 1);
  EXPECT_EQ(g_launchPower, 5.0f);
  RunFrames(9, kMiddleHeld);
  RunFrames(5);
  EXPECT_EQ(Effects().CountOf(kEffectLaunch), 1);
  EXPECT_NEAR(g_launchPower, 12.2f, 1e-4f);
  EXPECT_LT(BallBottom(), 700.0f);
  EXPECT_EQ(g_frameNo, kScenePlay);
}

TEST_F(PlayTest, BouncesCountFramesAndNeverLeaveThePlayScene) {
  RunFrames(400);
  EXPECT_EQ(Effects().CountOf(kEffectLaunch), 6);  // six bounces before it lies still
  EXPECT_EQ(g_stageTime, 400);
  EXPECT_EQ(g_frameNo, kScenePlay);
}

TEST_F(PlayTest, MissRebuildsTheSameStageWithTheTimeRunningOn) {
  // An obstacle right under the falling ball: the box reaches it within a few frames.
  LoadStageText(1, {"", "", "", "", "", "", "", "", "", "", "",     "",
                    "", "", "", "", "", "", "", "", "", "", "   *", "      w"});
  g_frameNo = kSceneBuild;
  RunFrame();
  int frames = 0;
  while (g_frameNo == kScenePlay && frames < 100) {
    RunFrame();
    ++frames;
  }
  ASSERT_EQ(g_frameNo, kSceneBuild);
  EXPECT_EQ(Effects().CountOf(kEffectMiss), 1);
  EXPECT_EQ(g_stageTime, frames);
  const std::int32_t moverCount = g_objects[1].counter;
  const float ballY = BallBottom();

  EXPECT_EQ(RunFrame(), kSceneBuild);
  EXPECT_EQ(g_stageNo, 1);
  EXPECT_EQ(BallBottom(), 700.0f);
  EXPECT_LT(ballY, 768.0f);
  EXPECT_EQ(g_objects[1].counter, moverCount);
  EXPECT_EQ(g_objects[1].quad.vertices[0].x, 192.0f);
  RunFrame();
  EXPECT_EQ(g_stageTime, frames + 1);
}

TEST_F(PlayTest, ClearAdvancesReportsPopsAndBuildsTheNextStage) {
  LoadStageText(1, {"", "", "", "", "", "", "", "", "", "", "",    "",
                    "", "", "", "", "", "", "", "", "", "", "   g"});
  LoadStageText(2, {"*"});
  g_frameNo = kSceneBuild;
  RunFrame();
  RunFrames(3);
  ASSERT_EQ(g_frameNo, kScenePlay);
  int frames = 3;
  while (g_frameNo == kScenePlay && frames < 100) {
    RunFrame();
    ++frames;
  }
  ASSERT_EQ(g_frameNo, kSceneBuild);
  EXPECT_EQ(Effects().CountOf(kEffectClear), 1);
  EXPECT_EQ(g_stageNo, 2);
  EXPECT_EQ(g_clearedStage, 1);
  EXPECT_EQ(g_nextStage, 2);
  EXPECT_EQ(g_clearTime, frames - 1);  // the count of the clearing frame comes after it
  EXPECT_EQ(g_stageTime, 1);
  EXPECT_TRUE(g_popActive);

  RunFrame();  // builds stage 2: a lone obstacle in the top-left cell
  EXPECT_EQ(g_objects[0].active, 1);
  EXPECT_EQ(g_objects[1].active, 0);
  EXPECT_EQ(g_objects[0].isGoal, 0);
  RunFrames(15);
  EXPECT_FALSE(g_popActive);
}

}  // namespace
