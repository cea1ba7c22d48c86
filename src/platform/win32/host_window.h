// win32/host_window.h -- what the main window is on Windows: the HWND the device draws into.
#pragma once

#include <windows.h>

#include "platform/host_window.h"

struct HostWindow {
  HWND hwnd;
};
