// proof_watch.h -- the game showing a recorded clear instead of being played: the proof fetched
// by the host, then its stage built from the proof's start and played at the game's own frame
// rate with its pictures and sounds, each frame's poll seeing the proof's buttons, to the clear.
#pragma once

#include "platform/host_watch.h"

// Called by StartProgram when the host has a run to watch, before the first frame: from now on
// nothing goes to the score server (no hello, no result), and the keyboard and mouse are the
// proof's buttons, so the player's own input steers nothing.
void StartProofWatch(WatchSource& source);

// Whether the program is watching (RunFrame then runs StepWatchFrame in place of StepFrame).
bool IsWatchingProof();

// One frame of the watch. The first frame initialises as the game's does (pictures, sounds,
// stages); the game then waits on stage 1 for the proof's bytes, plays the proof one frame a
// call, and once it is over (watched to its clear, or why not told through the source) keeps
// drawing its last picture. False when StepFrame fails.
bool StepWatchFrame();

// Tests: watching ends and reports are on again (the input system stays the watch's until the
// next one is installed).
void StopProofWatch();
