// sdl/host.h -- the program's real host on SDL2 (GetSdlHost) and the parts it is made of: window,
// events, input, clock, log, boxes.
#pragma once

#include "platform/host.h"
#include "platform/host_events.h"
#include "platform/host_input.h"
#include "platform/host_window.h"

// The SDL backend's entry (sdl/main.cpp): the host it hands the program. Lives until the
// process ends.
Host& GetSdlHost();

// SdlHost::Start, before SDL_Init: unless SDL_VIDEODRIVER names a driver, SDL may only use one
// that shows windows on a screen (X11, and Wayland when WAYLAND_DISPLAY is set), so without a
// display SDL_Init fails.
void ChooseSdlVideoDrivers();

// SdlHost::OpenMainWindow, after SDL_Init: creates the main window hidden at (0, 0) with a
// fixed width x height client area, shows it, hides the pointer over it and sets g_hWnd.
// Null (SDL_GetError says why) when no window can be made.
HostWindow* OpenSdlMainWindow(const char* title, int width, int height);

// SdlHost::CloseMainWindow, after the device is gone. g_hWnd keeps pointing at the (now empty)
// record.
void CloseSdlMainWindow();

// SdlHost::Events: the event source of the message loop, backed by SDL's queue. Lives until the
// process ends.
EventSource& GetSdlEventSource();

// SdlHost::CreateInputSystem: the keyboard and mouse read from SDL's state, only while the main
// window has the input focus. Owned by the caller (g_pDInput).
InputSystem* CreateSdlInputSystem();

// SdlHost::Start, after SDL_Init: SDL's ticks for the clock, SDL's log at debug priority for
// the debug text (standard error instead when QUOLVA_SHOW_FPS is set and not "0").
void InstallSdlClockAndLog();

// SdlHost::Start, before SDL_Init (SDL shows simple boxes without it): message boxes, owned by
// the main window once it exists; where no box can be shown the text goes to standard error.
// With echo on, every text also goes to standard error (during start-up, so a failed start is
// readable from a terminal).
void InstallSdlMessageBox();
void SetMessageEchoToStandardError(bool echo);

// The classic PC key code (the index into the keyboard state) of an SDL scancode; 0 for keys
// without one.
int KeyCodeForScancode(int scancode);
