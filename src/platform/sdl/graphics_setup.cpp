// sdl/graphics_setup.cpp -- the window's device on SDL: is there a window to draw into, did the
// player name a renderer, what OpenGL runs on.
#include "platform/graphics_setup.h"

#include <SDL.h>

#include <cstdio>

#include "platform/graphics_software_rasteriser.h"
#include "platform/sdl/graphics_device.h"
#include "platform/sdl/graphics_opengl_probe.h"
#include "platform/sdl/host_window.h"

bool WindowCanHoldDevice(const HostWindow* window) {
  return window != nullptr && window->sdlWindow != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool PlayerNamedRenderer() {
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return driver != nullptr && driver[0] != '\0';
}

bool OpenGlRunsOnCpu(HostWindow* window, char* name, std::size_t size) {
  if (XServerOffersNoDirectRendering(window != nullptr ? window->sdlWindow : nullptr)) {
    std::snprintf(name, size, "%s", "a CPU rasteriser (no direct rendering)");
    return true;
  }
  return ReadOpenGlRendererName(name, size) && IsSoftwareRasteriser(name);
}

GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, WindowRenderer kind) {
  return CreateWindowGraphicsDevice(window != nullptr ? window->sdlWindow : nullptr, kind);
}
