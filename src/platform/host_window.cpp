// host_window.cpp -- the main window handle; null until a host opens its window.
#include "platform/window.h"

HostWindow* g_hWnd = nullptr;
