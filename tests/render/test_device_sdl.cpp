// test_device_sdl.cpp -- render_sdl_tests draw on SDL's devices: the software renderer in memory,
// or the window renderer QUOLVA_TEST_RENDERER names.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl/graphics_device.h"
#include "test_device.h"

namespace test_device {

namespace {

const char* Renderer() {
  const char* name = std::getenv("QUOLVA_TEST_RENDERER");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// One window for the whole run: making a window and the video system again for every test
// would cost more than the tests themselves. Lives until the process ends.
SDL_Window* Window() {
  static SDL_Window* window = [] {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
    return SDL_CreateWindow("quolva render test", 0, 0, 1024, 768, 0);
  }();
  return window;
}

}  // namespace

std::string Name() {
  return Renderer() != nullptr ? std::string("window renderer ") + Renderer()
                               : "SDL software renderer in memory";
}

GraphicsDevice* Create() {
  const char* renderer = Renderer();
  if (renderer == nullptr) return CreateSdlMemoryGraphicsDevice(1024, 768);
  if (Window() == nullptr) return nullptr;
  if (std::strcmp(renderer, "software") == 0) {
    return CreateSdlWindowGraphicsDevice(Window(), WindowRenderer::Software);
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
  return CreateSdlWindowGraphicsDevice(Window(), WindowRenderer::Accelerated);
}

void SetBatching(GraphicsDevice* device, bool batched) { SetQuadBatching(device, batched); }

}  // namespace test_device
