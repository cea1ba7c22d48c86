// proof_play.cpp -- the steps of a proof's play around the program's frames: the one place that
// decides whether a proof clears on its claimed frame.
#include "proof/proof_play.h"

#include "game/ball.h"
#include "game/progression.h"
#include "game/proof_recorder.h"
#include "game/scene.h"

namespace {

// Within these bounds a frame's flight cannot carry the ball past what the collision test's
// 32-bit box holds (the start's bounds keep every speed far below 2^29 a frame).
bool BallInRange() {
  for (const ScreenVertex& v : g_ball.vertices) {
    if (!(v.x >= -kProofMaxCoordinate && v.x <= kProofMaxCoordinate &&
          v.y >= -kProofMaxCoordinate && v.y <= kProofMaxCoordinate)) {
      return false;
    }
  }
  return true;
}

ProofPlayStep Fail(ProofPlay& play, ReplayOutcome outcome) {
  play.verdict.outcome = outcome;
  return ProofPlayStep::kOver;
}

}  // namespace

const char* DescribeReplayOutcome(ReplayOutcome outcome) {
  switch (outcome) {
    case ReplayOutcome::kProven:
      return "cleared on the claimed frame";
    case ReplayOutcome::kClearedElsewhere:
      return "cleared, but not on the claimed frame";
    case ReplayOutcome::kNoClear:
      return "no clear in the recorded frames";
    case ReplayOutcome::kStartRefused:
      return "the stage's build did not take the proof's start";
    case ReplayOutcome::kLeftRange:
      return "the ball went further than any game reaches";
  }
  return "unknown outcome";
}

void BeginProofPlay(ProofPlay& play, const Proof& proof) {
  play.proof = &proof;
  play.verdict = ReplayVerdict{};
  play.next = 0;
  play.built = false;
  play.playFrame = false;
  RestoreProofStart(proof.start);
}

std::uint8_t ProofPlayButtons(ProofPlay& play) {
  // A rebuild after a miss is a frame of its own, between two recorded play frames.
  play.playFrame = play.built && g_frameNo != kSceneBuild;
  play.stageNo = g_stageNo;
  // The collision pass sees the stage time before this frame's drawing adds one.
  play.stageTime = g_stageTime;
  return play.playFrame ? play.proof->frames[play.next] : 0;
}

ProofPlayStep EndProofPlayFrame(ProofPlay& play) {
  const Proof& proof = *play.proof;
  if (!play.built) {
    // The build frame; the game's recorder takes the start from what the build found, which
    // must be the proof's own.
    play.built = true;
    if (!g_proofRecording || !SameProofStart(g_proofRecord.start, proof.start)) {
      return Fail(play, ReplayOutcome::kStartRefused);
    }
    return ProofPlayStep::kGoesOn;
  }
  if (!play.playFrame) return ProofPlayStep::kGoesOn;
  ++play.next;
  ++play.verdict.playFrames;
  if (!BallInRange()) return Fail(play, ReplayOutcome::kLeftRange);
  // A play frame that ends in a build: a miss leaves the stage as it was, any clear changes it.
  const bool rebuild = g_frameNo == kSceneBuild;
  const bool cleared = rebuild && g_stageNo != play.stageNo;
  if (rebuild && !cleared) ++play.verdict.misses;
  if (!cleared) {
    return play.next < proof.frameCount ? ProofPlayStep::kGoesOn
                                        : Fail(play, ReplayOutcome::kNoClear);
  }
  play.verdict.clearTime = play.stageTime;
  if (play.next != proof.frameCount || play.stageTime != proof.claimedTime) {
    return Fail(play, ReplayOutcome::kClearedElsewhere);
  }
  play.verdict.outcome = ReplayOutcome::kProven;
  return ProofPlayStep::kProven;
}

void TakeProofPlayNext(ProofPlay& play) {
  play.verdict.nextKnown = g_proofRecording;
  if (play.verdict.nextKnown) play.verdict.next = g_proofRecord.start;
}
