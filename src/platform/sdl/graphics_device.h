// sdl/graphics_device.h -- the drawing device on SDL's renderer, made straight on an SDL window
// by whoever holds one (the window tests); everyone else makes devices through graphics_setup.h.
#pragma once

#include <SDL.h>

#include "platform/graphics_setup.h"

// A device drawing into the window's client area, or null when SDL cannot make that renderer
// (SDL_GetError says why). The window must outlive the device.
GraphicsDevice* CreateWindowGraphicsDevice(SDL_Window* window, WindowRenderer kind);

// SDL's software renderer on a width x height surface in memory; needs no display and no
// SDL_Init. Null when it cannot be made. (The game's in-memory device is the headless one.)
GraphicsDevice* CreateSdlMemoryGraphicsDevice(int width, int height);
