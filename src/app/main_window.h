// main_window.h -- the main window's state, its event handling and the message loop.
#pragma once

#include <cstdint>

#include "platform/host_events.h"

class Host;

inline constexpr int kClientWidth = 1024;
inline constexpr int kClientHeight = 768;
inline constexpr const char* kWindowTitle = "Quolva・オンライン　ver.1.00";

// Non-zero while frames may run: 0 at start, 1 once the window is shown, 0 while minimised.
extern std::int32_t g_bActive;

// Where the loop's events come from: the host's (Host::Events), set by StartProgram or the
// headless host; not owned.
extern EventSource* g_pEvents;

// StartProgram, after the host's start: opens the host's main window (g_hWnd) and marks it
// active. False when no window can be made (the host has said why).
bool InitWindow(Host& host);

// One event, as the window procedure handles it. False when the program must end (close).
bool HandleWindowEvent(const HostEvent& event);

// Loop results: how the program ends.
enum class LoopEnd { Closed, FrameFailed, WaitFailed };

// Whether a step of the loop may hold the thread.
enum class LoopBlocking {
  Allowed,    // a native loop: the 1 ms yield, the pacing sleep, a wait while minimised
  Forbidden,  // a browser's animation-frame callback: returns instead of waiting for anything
};

// One turn of the message loop: every pending event first; then, while active, one frame. A
// blocking step follows the frame with the 1 ms yield and the pacing sleep, and while
// minimised waits for the next event and handles it. A step that may not block runs the frame
// only once the pacer's slot has come (so a faster display does not speed up the game), never
// sleeps, and while minimised returns at once. It also moves the game's score exchanges on (a
// poll each, net/score_report.h), which inside it go on across steps instead of in the frame. Called by RunMessageLoop in its loop and by a
// browser's main-loop callback once per animation frame. True to go on; false when the
// program must end, with end saying how. Needs g_pEvents.
bool StepMessageLoop(LoopBlocking blocking, LoopEnd& end);

// The native loop: blocking steps until one ends the program.
LoopEnd RunMessageLoop();
