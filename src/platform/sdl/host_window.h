// sdl/host_window.h -- what the main window is on SDL: the SDL window the device draws into.
#pragma once

#include <SDL.h>

#include "platform/host_window.h"

struct HostWindow {
  SDL_Window* sdlWindow;
};
