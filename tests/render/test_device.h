// test_device.h -- the device the drawing tests draw on. render_tests draws on the headless device
// (test_device_headless.cpp); render_sdl_tests on SDL's (test_device_sdl.cpp): its software
// renderer in memory, or a real window's renderer when QUOLVA_TEST_RENDERER names one
// ("software" or "opengl", needs a display). So the same pixel tests check every path the game
// may draw with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics_device.h"
#include "render/device.h"

namespace test_device {

// Which device the tests draw on, for their failure messages.
std::string Name();

// A 1024 x 768 device, owned by the caller; null when it cannot be made.
GraphicsDevice* Create();

// Whether the device sends runs of quads sharing a texture in one call (SDL's devices) or every
// quad on its own; devices that draw every quad at once ignore it.
void SetBatching(GraphicsDevice* device, bool batched);

// In place of InitHeadlessD3D: the device into g_pD3DDevice; ReleaseD3D ends it.
inline std::int32_t Start() {
  g_pD3DDevice = Create();
  return g_pD3DDevice != nullptr ? kResultOk : kResultFail;
}

}  // namespace test_device
