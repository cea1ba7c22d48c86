// program.h -- the program from start to end: set-up in a fixed order, the loop, shutdown.
#pragma once

class InputSystem;

// Called by main. 0 after a normal end (Escape, close button); non-zero when the start failed
// (no SDL, no window, no drawing device: the reason is on standard error) or a frame failed.
int RunProgram();

// Start-up after the drawing device and the sound output are in place: music, effects, the
// input system (ownership taken) with both devices, the render states. The headless host
// for tests runs the same order.
void StartDevices(InputSystem* inputSystem);

// Shutdown order: input, effects, drawing device.
void ReleaseDevices();
