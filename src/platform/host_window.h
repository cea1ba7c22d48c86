// host_window.h -- the main window, owner of the device, the input and every message box.
#pragma once

// Opaque to everything but the platform implementation that creates it.
struct HostWindow;

// Set once when the window is created, never cleared. Defined here: the handle is all there is
// to this module on the platform's portable side.
inline HostWindow* g_hWnd = nullptr;
