// program.h -- the program from start to end on any host: set-up in a fixed order, the loop,
// shutdown.
#pragma once

#include "app/main_window.h"

class Host;

// Exit codes of the program.
inline constexpr int kExitNormal = 0;       // Escape, the close button
inline constexpr int kExitFailedStart = 1;  // no display, no window, no drawing device
inline constexpr int kExitFailedFrame = 2;  // a frame or the wait for events failed

// Called by a backend's entry whose thread may block (main, WinMain) with its host:
// StartProgram, RunMessageLoop, EndProgram. A failed start has its reason on standard error.
int RunProgram(Host& host);

// Called by RunProgram, and by an entry whose loop is not its own (a browser's start, which
// then calls StepMessageLoop once per animation frame): the host, the main window, the drawing
// device, sound, input, the settings file. False when the start failed: what it had opened is
// closed again, and the program ends with kExitFailedStart.
bool StartProgram(Host& host);

// Called once the loop has ended (RunProgram, or the browser's callback when a step returns
// false): shutdown in order, the window last. The exit code for how the loop ended.
int EndProgram(Host& host, LoopEnd end);

// Start-up after the drawing device is in place: the host's sound output, music, effects, the
// host's input system with both devices, the render states. The headless host for tests runs
// the same order.
void StartDevices(Host& host);

// Shutdown order: input, effects, drawing device.
void ReleaseDevices();
