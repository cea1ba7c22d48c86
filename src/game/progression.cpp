// progression.cpp -- movers and goal animation, the collision pass, clears, misses and runs.
#include "game/progression.h"

#include "game/ball.h"
#include "game/pop.h"
#include "game/proof_recorder.h"
#include "game/scene.h"
#include "net/score_report.h"
#include "sound/effect_slots.h"

std::int32_t g_stageNo = 1;
std::int32_t g_stageTime = 0;
bool g_reportScores = true;

namespace {

// A mover swings out for 63 frames, back for 128 and out again for 64, then rests one frame:
// each 256-frame cycle ends half a pixel short of where it began.
constexpr std::int32_t kSwingOutEnd = 64;
constexpr std::int32_t kSwingBackEnd = 192;
constexpr std::int32_t kCycleEnd = 256;
constexpr float kMoverStep = 0.5f;

constexpr std::int32_t kGoalFrameLength = 10;
constexpr float kGoalCellA = 38.0f;  // the goal's built picture, shown on odd tens
constexpr float kGoalCellB = 42.0f;

constexpr std::int32_t kGoalAdvance = 1;
constexpr std::int32_t kSpecialGoalAdvance = 3;
constexpr std::int16_t kResultRequest = 1;

// The next step of a mover's swing, or 0 on the frame it rests and starts over.
float NextMoverStep(StageObject& object) {
  const std::int32_t count = ++object.counter;
  if (count < kSwingOutEnd) {
    return kMoverStep;
  }
  if (count < kSwingBackEnd) {
    return -kMoverStep;
  }
  if (count < kCycleEnd) {
    return kMoverStep;
  }
  object.counter = 0;
  return 0.0f;
}

void ClearStage(const StageObject& goal) {
  PlayEffect(kEffectClear);
  FinishProofRecord();  // takes the stage time before it goes back to 0
  g_clearTime =
      static_cast<std::uint16_t>(g_stageTime >= kClearTimeCap ? kClearTimeCap : g_stageTime);
  g_clearedStage = static_cast<std::int16_t>(g_stageNo);
  g_stageTime = 0;
  g_stageNo += goal.kind == KindSpecialGoal ? kSpecialGoalAdvance : kGoalAdvance;
  if (g_stageNo > kLastStage) {
    g_stageNo = 1;
  }
  g_nextStage = static_cast<std::int16_t>(g_stageNo);
  g_requestKind = kResultRequest;
  // The pop shows the server's answer, so it starts once the report is over.
  if (g_reportScores) {
    ReportToScoreServer(StartPop);
    // Its proof after it, so a server that knows no proofs has already answered the clear.
    if (g_clearProofLength > 0) ReportProofToScoreServer(g_clearProof, g_clearProofLength, nullptr);
  } else {
    StartPop();
  }
}

}  // namespace

void UpdateObjects() {
  for (StageObject& object : g_objects) {
    if (object.active == 0) {
      continue;
    }
    switch (object.kind) {
      case KindFixed:
        ++object.counter;
        if (object.isGoal != 0) {
          AnimateGoal(object);
        }
        break;
      case KindHorizontal:
        MoveObjectHorizontally(object);
        break;
      case KindVertical:
        MoveObjectVertically(object);
        break;
      default:
        break;
    }
  }
}

void AnimateGoal(StageObject& object) {
  const float left = (object.counter / kGoalFrameLength) % 2 != 0 ? kGoalCellA : kGoalCellB;
  SetQuadUV(object.quad, left, 0.0f, left + 4.0f, 4.0f);
}

void MoveObjectHorizontally(StageObject& object) {
  const float step = NextMoverStep(object);
  if (step != 0.0f) {
    TranslateQuad(object.quad, step, 0.0f, 0.0f);
  }
}

void MoveObjectVertically(StageObject& object) {
  const float step = NextMoverStep(object);
  if (step != 0.0f) {
    TranslateQuad(object.quad, 0.0f, step, 0.0f);
  }
}

void CheckCollisions() {
  for (const StageObject& object : g_objects) {
    if (object.active == 0 || !QuadsOverlap(g_ball, object.quad, g_ballInsets, object.insets)) {
      continue;
    }
    if (object.isGoal != 0) {
      ClearStage(object);
    } else {
      PlayEffect(kEffectMiss);
    }
    g_frameNo = kSceneBuild;
  }
}

void ResetRun() {
  DropProofRecord();
  ResetBall();
  g_stageTime = 0;
  g_clearedStage = 0;
  g_nextStage = 1;
  g_requestKind = kResultRequest;
  if (g_reportScores) ReportToScoreServer(nullptr);
  g_stageNo = 1;
}
