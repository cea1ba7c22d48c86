// web/host_window.h -- what the main window is in a browser: the page's canvas.
#pragma once

#include "platform/host_window.h"

// The canvas the game draws into and takes its keys and buttons from.
inline constexpr const char* kWebCanvas = "#canvas";

struct HostWindow {
  bool open = false;
};

// The canvas as the main window; g_hWnd points here once it is "opened".
HostWindow& GetWebWindow();
