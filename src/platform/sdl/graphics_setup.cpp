// sdl/graphics_setup.cpp -- the window's device on SDL: the renderer that suits the machine, by
// what OpenGL runs on, with the others to fall back on.
#include "platform/graphics_setup.h"

#include <SDL.h>

#include <cstddef>
#include <cstdio>

#include "platform/graphics_software_rasteriser.h"
#include "platform/host_debug_log.h"
#include "platform/sdl/graphics_device.h"
#include "platform/sdl/graphics_opengl_probe.h"
#include "platform/sdl/graphics_renderer_choice.h"
#include "platform/sdl/host_window.h"

namespace {

constexpr int kGlNameSize = 128;

// Whether the player named a renderer (SDL_RENDER_DRIVER); that one is then made whatever it
// runs on.
bool PlayerNamedRenderer() {
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return driver != nullptr && driver[0] != '\0';
}

// Whether OpenGL for the window would only rasterise on the CPU; name receives what it runs on
// (empty when OpenGL cannot be used here). Where the window's X server offers no direct
// rendering the answer needs no OpenGL context at all.
bool OpenGlRunsOnCpu(SDL_Window* window, char* name, std::size_t size) {
  if (XServerOffersNoDirectRendering(window)) {
    std::snprintf(name, size, "%s", "a CPU rasteriser (no direct rendering)");
    return true;
  }
  return ReadOpenGlRendererName(name, size) && IsSoftwareRasteriser(name);
}

}  // namespace

GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, GraphicsSetupFailure& failure) {
  // Without a window or a video system there is nothing a device could draw into.
  if (window == nullptr || window->sdlWindow == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    failure = GraphicsSetupFailure::NoGraphicsSystem;
    return nullptr;
  }
  const bool explicitDriver = PlayerNamedRenderer();
  // Asked before the window's renderer exists: making the OpenGL renderer first and dropping it
  // would cost the start-up that the software one saves.
  char glName[kGlNameSize] = "";
  const bool openGlOnCpu =
      !explicitDriver && OpenGlRunsOnCpu(window->sdlWindow, glName, sizeof glName);
  WindowRenderer order[kWindowRendererCount];
  ChooseWindowRenderers(explicitDriver, openGlOnCpu, order);
  if (order[0] == WindowRenderer::Software) {
    char line[kGlNameSize + 64];
    std::snprintf(line, sizeof line, "software renderer: OpenGL runs on %s\n", glName);
    WriteDebugText(line);
  }
  for (WindowRenderer kind : order) {
    if (GraphicsDevice* device = CreateSdlWindowGraphicsDevice(window->sdlWindow, kind)) {
      failure = GraphicsSetupFailure::None;
      return device;
    }
  }
  failure = GraphicsSetupFailure::NoDevice;
  return nullptr;
}
