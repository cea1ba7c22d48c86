// proof_recorder_test.cpp -- what the game records of a stage for its proof: the buttons as
// the controls read them (keys included), frame by frame across misses up to the clear, the
// start of the record at the stage's first build, and no proof past what the wire holds.
#include <gtest/gtest.h>

#include <memory>

#include "game/ball.h"
#include "game/progression.h"
#include "game/proof_recorder.h"
#include "game/scene.h"
#include "input/input_state.h"
#include "proof/proof_format.h"
#include "support/game_harness.h"

namespace {

// An obstacle at cell (5, 10) and a goal at cell (20, 10), far from the ball's start.
constexpr float kObstacleLeft = 5 * 32 - 8;  // the ball's 48 pixels centred on the cell
constexpr float kGoalLeft = 20 * 32 - 8;
constexpr float kCellRowTop = 10 * 32;

class ProofRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    LoadStageText(1, {"", "", "", "", "", "", "", "", "", "", "     *              g"});
  }

  // As after a clear: the next build begins a stage, whose clearing frame drew time 1.
  static void BuildAsAfterAClear() {
    FinishProofRecord();
    g_stageTime = 1;
    ASSERT_EQ(RunFrame(), kSceneBuild);
    ASSERT_TRUE(g_proofRecording);
  }

  // Puts the ball still over a cell of row 10: the next frame's collision pass finds it there.
  static void PutBallOver(float left) {
    PlaceBall(left, kCellRowTop);
    g_flightFrames = 0;
    g_launchPower = 0;
  }

  static std::unique_ptr<Proof> DecodeClearProof() {
    auto proof = std::make_unique<Proof>();
    EXPECT_GT(g_clearProofLength, 0);
    const ProofError error = DecodeProof(g_clearProof, g_clearProofLength, proof.get());
    EXPECT_EQ(error, ProofError::kNone) << DescribeProofError(error);
    return proof;
  }
};

TEST_F(ProofRecorderTest, RecordsWhatTheControlsReadFromTheBuildAcrossAMissToTheClear) {
  ASSERT_NO_FATAL_FAILURE(BuildAsAfterAClear());
  EXPECT_EQ(g_proofRecord.start.stage, 1);
  EXPECT_EQ(g_proofRecord.start.stageTime, 1);

  SetKey(kKeySpace, true);  // the key holds the middle button
  RunFrame();
  SetKey(kKeySpace, false);
  SetKey(kKeyLeft, true);  // key and button together: one held button
  RunFrame(FrameButtons{kHeld, 0, 0});
  SetKey(kKeyLeft, false);
  PutBallOver(kObstacleLeft);
  ASSERT_EQ(RunFrame(FrameButtons{0, 0, 0}), kScenePlay);
  ASSERT_EQ(g_frameNo, kSceneBuild) << "the obstacle was not touched";
  EXPECT_EQ(RunFrame(FrameButtons{kHeld, kHeld, kHeld}), kSceneBuild);  // never read
  EXPECT_TRUE(g_proofRecording) << "a miss ended the record";
  PutBallOver(kGoalLeft);
  const std::int32_t clearTime = g_stageTime;
  RunFrame(FrameButtons{0, kHeld, 0});
  ASSERT_EQ(g_stageNo, 2) << "the goal was not touched";

  const auto proof = DecodeClearProof();
  const std::uint8_t played[] = {kProofMiddle, kProofLeft, 0, kProofRight};
  ASSERT_EQ(proof->frameCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(proof->frames[i], played[i]) << "frame " << i;
  EXPECT_EQ(proof->claimedTime, clearTime);
  EXPECT_EQ(proof->claimedTime, 4);
  EXPECT_FALSE(g_proofRecording) << "the clearing frame's controls went into the next stage";
}

TEST_F(ProofRecorderTest, ARunStartedAgainDropsTheStageBeingRecorded) {
  ASSERT_NO_FATAL_FAILURE(BuildAsAfterAClear());
  RunFrames(5, kMiddleHeld);
  ResetRun();  // what the initialisation scene does after F1
  g_frameNo = kSceneBuild;
  RunFrame();
  EXPECT_EQ(g_proofRecord.frameCount, 0);
  EXPECT_EQ(g_proofRecord.start.stageTime, 0);
  EXPECT_EQ(g_proofRecord.start.aim, 90);
  PutBallOver(kGoalLeft);
  RunFrame();
  const auto proof = DecodeClearProof();
  EXPECT_EQ(proof->frameCount, 1);
  EXPECT_EQ(proof->claimedTime, 0);
}

TEST_F(ProofRecorderTest, AStageLongerThanItsTimeWordHasNoProof) {
  const struct {
    int frames;
    bool proven;
  } cases[] = {{kProofMaxFrames, true}, {kProofMaxFrames + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    ASSERT_NO_FATAL_FAILURE(BuildAsAfterAClear());
    RunFrames(c.frames - 1);  // the ball comes to rest on the floor, touching nothing
    ASSERT_EQ(g_stageNo, 1);
    PutBallOver(kGoalLeft);
    RunFrame();
    ASSERT_EQ(g_stageNo, 2);
    EXPECT_EQ(g_clearProofLength > 0, c.proven);
    if (c.proven) {
      EXPECT_EQ(DecodeClearProof()->claimedTime, kProofMaxFrames);
    }
    g_stageNo = 1;
  }
}

}  // namespace
