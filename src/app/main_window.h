// main_window.h -- the main window's state, its event handling and the message loop.
#pragma once

#include <cstdint>

#include "platform/host_events.h"

inline constexpr int kClientWidth = 1024;
inline constexpr int kClientHeight = 768;
inline constexpr const char* kWindowTitle = "Quolva・オンライン　ver.1.00";

// Non-zero while frames may run: 0 at start, 1 once the window is shown, 0 while minimised.
extern std::int32_t g_bActive;

// Where the loop's events come from; owned by whoever installed it (program or test host).
extern EventSource* g_pEvents;

// Program entry, after SDL is up: opens the SDL main window (g_hWnd) and marks it active.
// False when no window can be made.
bool InitWindow();

// One event, as the window procedure handles it. False when the program must end (close).
bool HandleWindowEvent(const HostEvent& event);

// Loop results: how the program ends.
enum class LoopEnd { Closed, FrameFailed, WaitFailed };

// Every pending event first; then, when active, one frame, the 1 ms yield and the pacing
// wait; when minimised, blocks for the next event. Needs g_pEvents.
LoopEnd RunMessageLoop();
