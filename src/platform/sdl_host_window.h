// sdl_host_window.h -- what the main window is on SDL: the SDL window the device draws into.
#pragma once

#include <SDL.h>

#include "platform/window.h"

struct HostWindow {
  SDL_Window* sdlWindow;
};
