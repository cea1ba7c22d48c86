// test_device.h -- the device the drawing tests draw on: the headless one, or a real window's
// renderer when QUOLVA_TEST_RENDERER names one ("software" or "opengl", needs a display), so the
// same pixel tests check every path the game may draw with.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/graphics_device.h"
#include "render/device.h"

namespace test_device {

inline const char* Renderer() {
  const char* name = std::getenv("QUOLVA_TEST_RENDERER");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

inline std::string Name() {
  return Renderer() != nullptr ? std::string("window renderer ") + Renderer() : "headless device";
}

// One window for the whole run: making a window and the video system again for every test
// would cost more than the tests themselves. Lives until the process ends.
inline SDL_Window* Window() {
  static SDL_Window* window = [] {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
    return SDL_CreateWindow("quolva render test", 0, 0, 1024, 768, 0);
  }();
  return window;
}

// A 1024 x 768 device, owned by the caller (before the window goes); null when it cannot be made.
inline GraphicsDevice* Create() {
  const char* renderer = Renderer();
  if (renderer == nullptr) return CreateHeadlessGraphicsDevice(1024, 768);
  if (Window() == nullptr) return nullptr;
  if (std::strcmp(renderer, "software") == 0) {
    return CreateWindowGraphicsDevice(Window(), WindowRenderer::Software);
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
  return CreateWindowGraphicsDevice(Window(), WindowRenderer::Accelerated);
}

// In place of InitHeadlessD3D: the device into g_pD3DDevice; ReleaseD3D ends it.
inline std::int32_t Start() {
  g_pD3DDevice = Create();
  return g_pD3DDevice != nullptr ? kResultOk : kResultFail;
}

}  // namespace test_device
