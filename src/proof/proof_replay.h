// proof_replay.h -- a proof checked by playing it: the program's own frame, run headless from
// the stage's first build frame with the proof's buttons, up to the frame the stage clears on.
#pragma once

#include <cstdint>

#include "proof/proof_format.h"

// Once, before the first replay, in a directory whose Stage folder holds the stage files: loads
// the 14 stages and installs the scripted input the solver plays with (no display, no sound;
// the run it starts reports nothing). False, with *missingStage set, when a stage's file is
// missing or empty.
bool PrepareProofReplays(int* missingStage);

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

// Plays proof (one DecodeProof accepted) through StepFrame from its stage's first build frame,
// each play frame's poll seeing its recorded buttons, and says whether the stage clears on
// exactly the claimed frame. Never exchanges with the score server and allocates nothing; the
// game's state is left as the replay leaves it (after a proven clear: the next stage built).
ReplayVerdict ReplayProof(const Proof& proof);
