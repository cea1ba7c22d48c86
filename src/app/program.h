// program.h -- the program from start to end: set-up in a fixed order, the loop, shutdown.
#pragma once

// Called by main. 0 after a normal end (Escape, close button); non-zero when the start failed
// (no SDL, no window, no drawing device: the reason is on standard error) or a frame failed.
int RunProgram();
