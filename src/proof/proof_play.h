// proof_play.h -- a proof played frame by frame: its start put back, the buttons each frame's
// poll must see, and what the frame just run means for the proof. The frames themselves are the
// caller's (the program's own StepFrame): the server's headless check runs them back to back,
// the game's watch mode one per displayed frame, with its pictures and sounds.
#pragma once

#include <cstdint>

#include "proof/proof_format.h"

enum class ReplayOutcome : std::uint8_t {
  kProven,            // cleared the stage in the last recorded frame, at the claimed time
  kClearedElsewhere,  // cleared in another frame, or at another stage time
  kNoClear,           // the recorded frames ran out without a clear
  kStartRefused,      // the stage's first build did not take the proof's start as it stands
  kLeftRange,         // the ball went further than any game reaches
};

struct ReplayVerdict {
  ReplayOutcome outcome = ReplayOutcome::kNoClear;
  std::int32_t clearTime = -1;  // the stage time at the replay's clear; -1 when none came
  std::int32_t playFrames = 0;  // play frames run, the clearing one included
  std::int32_t misses = 0;
  // Proven only: where the next stage of the run starts (a run's next proof must start here),
  // when that start fits a proof's bounds.
  bool nextKnown = false;
  ProofStart next;
};

// A sentence for a log line.
const char* DescribeReplayOutcome(ReplayOutcome outcome);

// Where a proof's play stands after a frame.
enum class ProofPlayStep : std::uint8_t {
  kGoesOn,  // run another frame
  kProven,  // the clear came on the claimed frame: the frame after it builds the next stage,
            // and TakeProofPlayNext reads the start that build took
  kOver,    // the verdict is in and it is not proven
};

// One proof's play. Plain data, no allocation: the proof must outlive it.
struct ProofPlay {
  const Proof* proof = nullptr;
  ReplayVerdict verdict;
  int next = 0;        // the recorded frame the next play frame polls
  bool built = false;  // the stage's first build has run and taken the proof's start
  // Taken as the frame's buttons are asked for, before it runs.
  bool playFrame = false;
  std::int32_t stageNo = 0;
  std::int32_t stageTime = 0;
};

// The game's state as the proof's start says (RestoreProofStart): the next frame the caller
// runs builds the stage. The stage files must be loaded.
void BeginProofPlay(ProofPlay& play, const Proof& proof);

// Before every frame: the buttons its poll must see (the frame's own from the proof on a play
// frame, none on a build frame, whose poll is never read).
std::uint8_t ProofPlayButtons(ProofPlay& play);

// After every frame: whether the proof goes on, cleared on its claimed frame, or failed (the
// verdict then holds why). The verdict's counts are kept up to date frame by frame.
ProofPlayStep EndProofPlayFrame(ProofPlay& play);

// After kProven and the one frame more that builds the next stage: the start it took.
void TakeProofPlayNext(ProofPlay& play);
