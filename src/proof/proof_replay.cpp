// proof_replay.cpp -- a proof's replay through the solver's headless play of the program's frame.
#include "proof/proof_replay.h"

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "game/stage_files.h"
#include "headless_play.h"
#include "proof/proof_play.h"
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

bool ReadFreshRunStart(ProofStart* start) {
  if (!g_proofRecording) return false;
  *start = g_proofRecord.start;
  return true;
}

ReplayVerdict ReplayProof(const Proof& proof) {
  const ReportsOff quiet;
  ProofPlay play;
  BeginProofPlay(play, proof);
  ProofPlayStep step = ProofPlayStep::kGoesOn;
  while (step == ProofPlayStep::kGoesOn) {
    RunHeadlessFrame(ProofPlayButtons(play));
    step = EndProofPlayFrame(play);
  }
  if (step == ProofPlayStep::kProven) {
    RunHeadlessFrame(0);  // the next stage's first build: the recorder takes its start
    TakeProofPlayNext(play);
  }
  return play.verdict;
}
