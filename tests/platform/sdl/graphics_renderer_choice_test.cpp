// sdl/graphics_renderer_choice_test.cpp -- which GL_RENDERER names are CPU rasterisers, and the
// window's renderer order that follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/graphics_software_rasteriser.h"
#include "platform/sdl/graphics_renderer_choice.h"

namespace {

struct NameCase {
  const char* glRenderer;
  bool onCpu;
};

const NameCase kNames[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"Mesa DRI swrast", true},
    {"zink (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
    // A GPU whose driver merely compiles with LLVM is hardware.
    {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
    {"", false},
    {nullptr, false},
};

TEST(RendererChoice, CpuRasterisersAreToldByTheirNames) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(IsSoftwareRasteriser(c.glRenderer), c.onCpu)
        << (c.glRenderer != nullptr ? c.glRenderer : "(null)");
  }
}

struct ChoiceCase {
  bool explicitDriver;
  bool openGlOnCpu;
  WindowRenderer first;
};

TEST(RendererChoice, SoftwareGoesFirstOnlyWhenOpenGlRunsOnTheCpuAndNoDriverWasNamed) {
  const ChoiceCase cases[] = {
      {false, true, WindowRenderer::Software},
      {false, false, WindowRenderer::AcceleratedVsync},
      // A renderer the player named through SDL_RENDER_DRIVER is left to SDL.
      {true, true, WindowRenderer::AcceleratedVsync},
      {true, false, WindowRenderer::AcceleratedVsync},
  };
  const WindowRenderer all[] = {WindowRenderer::AcceleratedVsync, WindowRenderer::Accelerated,
                                WindowRenderer::Software};
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "named " << c.explicitDriver << ", on CPU " << c.openGlOnCpu);
    WindowRenderer order[kWindowRendererCount];
    ChooseWindowRenderers(c.explicitDriver, c.openGlOnCpu, order);
    EXPECT_EQ(order[0], c.first);
    // Every renderer stays in the list as a fallback, each once.
    EXPECT_TRUE(std::is_permutation(std::begin(order), std::end(order), std::begin(all)));
  }
}

}  // namespace
