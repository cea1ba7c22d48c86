// frame_cycle.h -- one frame of the game and the scene machine that decides what it runs.
#pragma once

#include <cstdint>

extern std::uint32_t g_frameTime;   // clock at the start of the current frame, ms
extern std::uint32_t g_rateTime;    // g_frameTime of the frame that wrote the last rate line
extern std::int32_t g_rateFrames;   // frames since the last rate line
// Set when a Present found the drawing device lost, or a reset failed; cleared by a reset that
// succeeds. While set, frames draw nothing and the game waits.
extern bool g_deviceLost;

// Called by the message loop whenever no event waits and the window is not minimised: reads
// the clock, clears and begins the picture, runs StepFrame (StepWatchFrame while a recorded run
// is watched), writes the rate line once a second and presents. A device lost at the last
// Present is reset first (ResetDevice); while that fails the frame runs nothing and the next
// one tries again. False when g_frameNo holds no scene (after its message box, without
// presenting).
bool RunFrame();

// The one way back for the drawing device, called by the window's restore and by RunFrame
// after a lost Present: Reset, then the render states again (the board layer sees the reset
// and composes itself again). False, with g_deviceLost set, while the device cannot be reset.
bool ResetDevice();

// A frame's game: polls the keyboard and mouse, lays the keys over the buttons and runs the
// scene g_frameNo selects, drawing into g_pD3DDevice (nothing is drawn while it is null). No
// clock, no rate line, no present: tests and the solver drive the game through this alone.
// False when g_frameNo holds no scene (after its message box).
bool StepFrame();

// Scene 310: loads and sets up everything, starts a run and greets the score server.
void InitScene();

// Scene 312: one play frame, the F1 restart test last. The one list of the play steps.
void PlayFrame();
