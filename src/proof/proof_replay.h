// proof_replay.h -- a proof checked by playing it: the program's own frame, run headless from
// the stage's first build frame with the proof's buttons, up to the frame the stage clears on.
#pragma once

#include "proof/proof_format.h"
#include "proof/proof_play.h"

// Once, before the first replay, in a directory whose Stage folder holds the stage files: loads
// the 14 stages and installs the scripted input the solver plays with (no display, no sound;
// the run it starts reports nothing). False, with *missingStage set, when a stage's file is
// missing or empty.
bool PrepareProofReplays(int* missingStage);

// After PrepareProofReplays: where the fresh run it began starts stage 1, the start every run's
// first proof is held to. False when that run's first build recorded no start.
bool ReadFreshRunStart(ProofStart* start);

// Plays proof (one DecodeProof accepted) through StepFrame from its stage's first build frame,
// each play frame's poll seeing its recorded buttons, and says whether the stage clears on
// exactly the claimed frame. Never exchanges with the score server and allocates nothing; the
// game's state is left as the replay leaves it (after a proven clear: the next stage built).
ReplayVerdict ReplayProof(const Proof& proof);
