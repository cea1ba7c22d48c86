// sdl/graphics_device.h -- the drawing device on SDL's renderer, for the window or an in-memory
// target.
#pragma once

#include <SDL.h>

#include "platform/graphics_device.h"

// The renderers InitD3D tries for the window, best first.
enum class WindowRenderer {
  AcceleratedVsync,
  Accelerated,
  Software,
};

// InitD3D: a device drawing into the window's client area, or null when SDL cannot make that
// renderer (SDL_GetError says why). The window must outlive the device.
GraphicsDevice* CreateWindowGraphicsDevice(SDL_Window* window, WindowRenderer kind);

// Tests and benchmarks: SDL's software renderer on a width x height surface in memory; needs no
// display and no SDL_Init. Null when the surface or renderer cannot be made.
GraphicsDevice* CreateHeadlessGraphicsDevice(int width, int height);

// Whether a device sends runs of consecutive quads that share a texture to SDL in one call
// (the default) or every quad in a call of its own; the picture is the same either way.
void SetQuadBatching(GraphicsDevice* device, bool batched);

// Tests and diagnostics: the name of the SDL renderer a device draws with ("software",
// "opengl", ...); empty for a device that is not SDL's.
const char* RendererName(GraphicsDevice* device);
