// graphics_setup.h -- making the drawing device: the main window's, on the renderer that suits
// the machine (the SDL backend, quolva_platform_sdl, defines those), or one in memory (the
// headless device).
#pragma once

#include <cstddef>

#include "platform/graphics_device.h"
#include "platform/host_window.h"

// The renderers InitD3D tries for the window, best first.
enum class WindowRenderer {
  AcceleratedVsync,
  Accelerated,
  Software,
};

// InitD3D, first: whether the window has been opened and the video system runs, so that a
// device has something to draw into.
bool WindowCanHoldDevice(const HostWindow* window);

// InitD3D: whether the player named a renderer (SDL_RENDER_DRIVER); that one is then made
// whatever it runs on.
bool PlayerNamedRenderer();

// InitD3D, before making the window's renderer (making OpenGL's first and dropping it would cost
// the start-up the software one saves): whether OpenGL for the window would only rasterise on the
// CPU. name receives what it runs on, cut to size bytes with its NUL (empty when OpenGL cannot
// be used here). Where the window's X server offers no direct rendering the answer needs no
// OpenGL context at all.
bool OpenGlRunsOnCpu(HostWindow* window, char* name, std::size_t size);

// InitD3D: a device drawing into the window's client area, or null when that renderer cannot be
// made. The window must outlive the device.
GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, WindowRenderer kind);

// Tests, benchmarks and the headless host: the headless device, quads rasterised in software by
// the pixel rule every device keeps, into a width x height picture in memory. Needs no display
// and no backend. Null for a size of 0 or one beyond what a texture may have.
GraphicsDevice* CreateHeadlessGraphicsDevice(int width, int height);

// Whether a device sends runs of consecutive quads that share a texture in one call (the
// default) or every quad in a call of its own; the picture is the same either way.
void SetQuadBatching(GraphicsDevice* device, bool batched);

// Tests and diagnostics: the name of the SDL renderer a device draws with ("software",
// "opengl", ...); empty for a device that is not SDL's.
const char* RendererName(GraphicsDevice* device);
