// graphics_setup.h -- making the drawing device: the main window's, by the window backend the
// program links (sdl/graphics_setup.cpp), or one in memory (headless/graphics_device.cpp).
#pragma once

#include "platform/graphics_device.h"
#include "platform/host_window.h"

// Why the window got no device; the game tells the player which.
enum class GraphicsSetupFailure {
  None,
  NoGraphicsSystem,  // nothing to draw with: no window, or the host's video system is not up
  NoDevice,          // the system is up, but no device could be made for the window
};

// InitD3D, once the window exists: a device drawing into the window's 1024 x 768 client area,
// made the way the backend finds best for the machine (which renderer, in which order, what it
// falls back on, and any note of that on the debug text). Null, with failure set, when none can
// be made; the backend shows no message itself. The window must outlive the device.
GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, GraphicsSetupFailure& failure);

// Tests, benchmarks and the headless host: the headless device, quads rasterised in software by
// the pixel rule every device keeps, into a width x height picture in memory. Needs no display
// and no backend. Null for a size of 0 or one beyond what a texture may have.
GraphicsDevice* CreateHeadlessGraphicsDevice(int width, int height);
