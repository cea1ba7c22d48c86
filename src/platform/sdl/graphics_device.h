// sdl/graphics_device.h -- the drawing device on SDL's renderer, made straight on an SDL window
// by whoever holds one (the window tests); everyone else makes devices through graphics_setup.h.
#pragma once

#include <SDL.h>

#include "platform/graphics_setup.h"

// A device drawing into the window's client area, or null when SDL cannot make that renderer
// (SDL_GetError says why). The window must outlive the device.
GraphicsDevice* CreateWindowGraphicsDevice(SDL_Window* window, WindowRenderer kind);
