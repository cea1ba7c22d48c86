// win32/host.h -- the program's host on Windows' own APIs (GetWin32Host) and the parts it is made
// of: window and its messages, DirectInput, clock, log, boxes, and the hooks the Wine tests use.
#pragma once

#include <windows.h>

#include "platform/host.h"
#include "platform/host_events.h"
#include "platform/host_input.h"
#include "platform/host_window.h"

// The Windows entry (win32/main.cpp): the host it hands the program. Lives until the process ends.
Host& GetWin32Host(HINSTANCE instance, int showCommand);

// Win32Host::OpenMainWindow: registers the window class, creates the window hidden at (0, 0),
// sizes it so that its client area is width x height, shows it as the program was asked to be
// shown (a minimised start runs no frame until restored) and sets g_hWnd. Null (with the failed
// call's error in GetLastError) when either step fails.
HostWindow* OpenWin32MainWindow(HINSTANCE instance, int showCommand, const wchar_t* title,
                                int width, int height);

// Win32Host::CloseMainWindow: destroys the window if it still exists.
void CloseWin32MainWindow();

// Win32Host::Events: the message loop's events, taken from the thread's message queue through
// the window procedure. Lives until the process ends.
EventSource& GetWin32EventSource();

// Win32Host::CreateInputSystem: DirectInput 8's keyboard and mouse, owned by the caller
// (g_pDInput); null when DirectInput cannot be had.
InputSystem* CreateWin32InputSystem(HINSTANCE instance);

// Win32Host::Start: the multimedia timer for the clock, the debugger's output (and standard
// error when QUOLVA_SHOW_FPS is set and not "0") for the debug text.
void InstallWin32ClockAndLog();

// Win32Host::Start: message boxes (MessageBoxW, owned by the main window once it exists). With
// echo on, every text also goes to standard error, as during start-up.
void InstallWin32MessageBox();
void SetMessageEchoToStandardError(bool echo);
