// sdl/graphics_device.h -- the drawing device on SDL's renderer, in a window or in memory. The
// game makes its window's device through graphics_setup.h; these serve that, the SDL backend's
// tests and the benchmarks.
#pragma once

#include <SDL.h>

#include "platform/graphics_device.h"

// The renderers of SDL a window's device can be made on.
enum class WindowRenderer {
  AcceleratedVsync,
  Accelerated,
  Software,
};

// A device drawing into the window's client area, or null when SDL cannot make that renderer
// (SDL_GetError says why). The window must outlive the device.
GraphicsDevice* CreateSdlWindowGraphicsDevice(SDL_Window* window, WindowRenderer kind);

// SDL's software renderer on a width x height surface in memory; needs no display and no
// SDL_Init. Null when it cannot be made. (The game's in-memory device is the headless one.)
GraphicsDevice* CreateSdlMemoryGraphicsDevice(int width, int height);

// Whether a device sends runs of consecutive quads that share a texture to SDL in one call (the
// default) or every quad in a call of its own; the picture is the same either way. Does nothing
// to a device that is not SDL's.
void SetQuadBatching(GraphicsDevice* device, bool batched);

// Tests and diagnostics: the name of the SDL renderer a device draws with ("software",
// "opengl", ...); empty for a device that is not SDL's.
const char* RendererName(GraphicsDevice* device);
