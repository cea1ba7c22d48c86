// proof_replay.cpp -- a proof's replay through the solver's headless play of the program's frame.
#include "proof/proof_replay.h"

#include "game/ball.h"
#include "game/progression.h"
#include "game/proof_recorder.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "headless_play.h"
#include "replay_file.h"

// The solver's replay bits are the proof's: a recorded frame goes to its poll as it is.
static_assert(kReplayLeft == kProofLeft && kReplayRight == kProofRight &&
              kReplayMiddle == kProofMiddle);

namespace {

// Keeps the score exchanges off while it lives, whatever the caller had.
class ReportsOff {
 public:
  ReportsOff() : before_(g_reportScores) { g_reportScores = false; }
  ~ReportsOff() { g_reportScores = before_; }
  ReportsOff(const ReportsOff&) = delete;
  ReportsOff& operator=(const ReportsOff&) = delete;

 private:
  bool before_;
};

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

bool IsClear(FrameOutcome outcome) {
  return outcome == FrameOutcome::Clear || outcome == FrameOutcome::Shortcut ||
         outcome == FrameOutcome::Other;
}

}  // namespace

bool PrepareProofReplays(int* missingStage) {
  const ReportsOff quiet;
  StartHeadlessRun();
  for (int stage = 1; stage <= kStageCount; ++stage) {
    if (g_stageText[stage - 1][0] == 0) {
      *missingStage = stage;
      return false;
    }
  }
  *missingStage = 0;
  return true;
}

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

ReplayVerdict ReplayProof(const Proof& proof) {
  const ReportsOff quiet;
  ReplayVerdict verdict;
  RestoreProofStart(proof.start);
  // The build frame; the game's recorder takes the start from what the build found, which must
  // be the proof's own.
  RunHeadlessFrame(0);
  if (!g_proofRecording || !SameProofStart(g_proofRecord.start, proof.start)) {
    verdict.outcome = ReplayOutcome::kStartRefused;
    return verdict;
  }

  int next = 0;
  while (next < proof.frameCount) {
    if (g_frameNo == kSceneBuild) {
      RunHeadlessFrame(0);  // the rebuild after a miss: its poll is never read
      continue;
    }
    // The collision pass sees the stage time before this frame's drawing adds one.
    const std::int32_t time = g_stageTime;
    const FrameOutcome outcome = RunHeadlessFrame(proof.frames[next++]);
    ++verdict.playFrames;
    if (!BallInRange()) {
      verdict.outcome = ReplayOutcome::kLeftRange;
      return verdict;
    }
    if (outcome == FrameOutcome::Miss) ++verdict.misses;
    if (!IsClear(outcome)) continue;
    verdict.clearTime = time;
    if (next != proof.frameCount || time != proof.claimedTime) {
      verdict.outcome = ReplayOutcome::kClearedElsewhere;
      return verdict;
    }
    verdict.outcome = ReplayOutcome::kProven;
    RunHeadlessFrame(0);  // the next stage's first build: the recorder takes its start
    verdict.nextKnown = g_proofRecording;
    if (verdict.nextKnown) verdict.next = g_proofRecord.start;
    return verdict;
  }
  verdict.outcome = ReplayOutcome::kNoClear;
  return verdict;
}
