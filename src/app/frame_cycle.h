// frame_cycle.h -- one frame of the game and the scene machine that decides what it runs.
#pragma once

#include <cstdint>

extern std::uint32_t g_frameTime;   // clock at the start of the current frame, ms
extern std::uint32_t g_rateTime;    // g_frameTime of the frame that wrote the last rate line
extern std::int32_t g_rateFrames;   // frames since the last rate line

// Called by the message loop whenever no event waits and the window is not minimised: reads
// the clock, clears and begins the picture, runs StepFrame, writes the rate line once a second
// and presents. False when g_frameNo holds no scene (after its message box, without presenting).
bool RunFrame();

// A frame's game: polls the keyboard and mouse, lays the keys over the buttons and runs the
// scene g_frameNo selects, drawing into g_pD3DDevice (nothing is drawn while it is null). No
// clock, no rate line, no present: tests and the solver drive the game through this alone.
// False when g_frameNo holds no scene (after its message box).
bool StepFrame();

// Scene 310: loads and sets up everything, starts a run and greets the score server.
void InitScene();

// Scene 312: one play frame, the F1 restart test last. The one list of the play steps.
void PlayFrame();
