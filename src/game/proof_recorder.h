// proof_recorder.h -- what the game keeps of the stage being played so that its clear can be
// proven: where the stage started, taken at its first board build, and every play frame's
// buttons up to the clear, across misses; and the start a proof's replay puts back.
#pragma once

#include <cstdint>

#include "game/quad.h"
#include "proof/proof_format.h"

// The stage being played: its start and the buttons of its play frames so far.
extern Proof g_proofRecord;
// True while g_proofRecord holds every play frame of the stage since its first build: false
// before the first build of a run, after a clear, past kProofMaxFrames frames (the stage time
// no longer fits its word) and when a start value lies outside a proof's bounds.
extern bool g_proofRecording;
// Set by a run's start and by a clear: the next board build begins a new stage's record.
extern bool g_proofStageBegins;

// The latest clear's proof, g_clearProofLength bytes as a request for the score server; the
// length is 0 when that clear has none (its stage was not recorded whole). Written by the
// clear before its report is exchanged.
extern std::uint8_t g_clearProof[kProofLongestBytes];
extern int g_clearProofLength;

// ResetRun: the stage being recorded ends without a clear; the next build begins stage 1's.
void DropProofRecord();

// End of every BuildBoard, with the ball as it was before the build placed it. After a run's
// start or a clear it begins a new record from the game's state; a rebuild after a miss
// leaves the record running.
void RecordBoardBuilt(const SpriteQuad& unplacedBall);

// ReadControls, at the end of every play frame: the buttons the controls just read.
void RecordPlayFrame(std::uint8_t buttons);

// A clear, before the stage time goes back to 0: the record ends with this frame's polled
// buttons and the stage time as the claimed time, and is encoded into g_clearProof.
void FinishProofRecord();

// A proof's replay: the game's state as the start says, and scene 311 next, so the replay's
// first frame builds the stage (its text already loaded) as the game did. What the outcome does
// not depend on (the pop, the trail, the ball's animation) gets its program-start value.
void RestoreProofStart(const ProofStart& start);
