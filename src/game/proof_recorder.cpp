// proof_recorder.cpp -- the record of the stage being played, its proof at the clear, and the
// start a replay puts back: the one place that maps the game's state onto a proof's start.
#include "game/proof_recorder.h"

#include <cstring>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "net/score_report.h"

Proof g_proofRecord;
bool g_proofRecording = false;
bool g_proofStageBegins = false;
std::uint8_t g_clearProof[kProofLongestBytes];
int g_clearProofLength = 0;

static_assert(kProofPoolEntries == kObjectCount);
static_assert(kProofStageCount == kLastStage);

namespace {

// A mover whose counter stands at 255 or more starts a new swing at its next step, whatever
// the count, and every other kind only adds to it or leaves it: all of them are phase 255.
constexpr std::int32_t kLastPhase = 255;

// The ball only ever moves as a whole, so its four corners share two xs and two ys.
bool IsUpright(const SpriteQuad& q) {
  const ScreenVertex* v = q.vertices;
  return v[0].x == v[3].x && v[1].x == v[2].x && v[0].y == v[1].y && v[2].y == v[3].y;
}

// False when a value cannot go into a proof (never so in play; checked so a record that could
// not be replayed is never written).
bool TakeStart(ProofStart& s, const SpriteQuad& unplacedBall) {
  const bool wholeCount = g_bounceCount >= 0.0f && g_bounceCount <= 65535.0f;
  const bool wholeAim = g_aimAngle >= 0.0f && g_aimAngle <= 180.0f;
  s.stage = g_stageNo;
  s.aim = wholeAim ? static_cast<std::int32_t>(g_aimAngle) : -1;
  s.stageTime = g_stageTime;
  s.controls =
      static_cast<std::uint8_t>((g_mouseLeft ? kProofLeft : 0) | (g_mouseRight ? kProofRight : 0) |
                                (g_mouseMiddle ? kProofMiddle : 0));
  s.landed = g_landed;
  s.chargeFrames = g_chargeFrames;
  s.bounceCount = wholeCount ? static_cast<std::int32_t>(g_bounceCount) : -1;
  s.flightFrames = g_flightFrames;
  s.launchPower = g_launchPower;
  s.ballLeft = unplacedBall.vertices[0].x;
  s.ballTop = unplacedBall.vertices[0].y;
  s.ballRight = unplacedBall.vertices[2].x;
  s.ballBottom = unplacedBall.vertices[2].y;
  bool whole = wholeAim && static_cast<float>(s.aim) == g_aimAngle && wholeCount &&
               static_cast<float>(s.bounceCount) == g_bounceCount && IsUpright(unplacedBall);
  for (int i = 0; i < kObjectCount; ++i) {
    const std::int32_t counter = g_objects[i].counter;
    whole = whole && counter >= 0;
    s.poolPhases[i] = static_cast<std::uint8_t>(counter < kLastPhase ? counter : kLastPhase);
  }
  return whole && CheckProofStart(s) == ProofError::kNone;
}

bool AppendFrame(std::uint8_t buttons) {
  if (g_proofRecord.frameCount >= kProofMaxFrames) return false;
  g_proofRecord.frames[g_proofRecord.frameCount++] = buttons;
  return true;
}

void PutBall(const ProofStart& s) {
  ScreenVertex* v = g_ball.vertices;
  const float xs[4] = {s.ballLeft, s.ballRight, s.ballRight, s.ballLeft};
  const float ys[4] = {s.ballTop, s.ballTop, s.ballBottom, s.ballBottom};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
  }
}

}  // namespace

void DropProofRecord() {
  g_proofRecording = false;
  g_proofStageBegins = true;
}

void RecordBoardBuilt(const SpriteQuad& unplacedBall) {
  if (!g_proofStageBegins) return;
  g_proofStageBegins = false;
  g_proofRecord.frameCount = 0;
  g_proofRecording = TakeStart(g_proofRecord.start, unplacedBall);
}

void RecordPlayFrame(std::uint8_t buttons) {
  if (g_proofRecording && !AppendFrame(buttons)) g_proofRecording = false;
}

void FinishProofRecord() {
  g_clearProofLength = 0;
  // The clearing frame's buttons were polled at its start; the controls take them at its end,
  // after this, and the next stage starts with them.
  if (g_proofRecording && AppendFrame(PolledControlBits())) {
    g_proofRecord.userId = g_userId;
    g_proofRecord.claimedTime = g_stageTime;
    g_clearProofLength = EncodeProof(g_proofRecord, g_clearProof, sizeof g_clearProof);
  }
  g_proofRecording = false;
  g_proofStageBegins = true;
}

void RestoreProofStart(const ProofStart& s) {
  std::memset(g_objects, 0, sizeof g_objects);
  for (int i = 0; i < kObjectCount; ++i) g_objects[i].counter = s.poolPhases[i];
  SetupBallQuads();
  PutBall(s);
  SetupNumberQuads();
  g_popActive = false;
  ResetBall();
  g_ballFast = false;
  g_aimAngle = static_cast<float>(s.aim);
  g_launchPower = s.launchPower;
  g_flightFrames = s.flightFrames;
  g_chargeFrames = s.chargeFrames;
  g_bounceCount = static_cast<float>(s.bounceCount);
  g_landed = s.landed;
  g_mouseLeft = (s.controls & kProofLeft) != 0;
  g_mouseRight = (s.controls & kProofRight) != 0;
  g_mouseMiddle = (s.controls & kProofMiddle) != 0;
  g_stageNo = s.stage;
  g_stageTime = s.stageTime;
  g_frameNo = kSceneBuild;
  // The build frame begins the record, as after a clear.
  g_proofRecording = false;
  g_proofStageBegins = true;
}
