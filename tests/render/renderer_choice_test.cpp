// renderer_choice_test.cpp -- the window's renderer order by what OpenGL says it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/software_rasteriser.h"
#include "render/renderer_choice.h"

namespace {

struct ChoiceCase {
  bool explicitDriver;
  const char* glRenderer;
  WindowRenderer first;
};

const ChoiceCase kChoices[] = {
    {false, "llvmpipe (LLVM 15.0.6, 256 bits)", WindowRenderer::Software},
    {false, "softpipe", WindowRenderer::Software},
    {false, "Software Rasterizer", WindowRenderer::Software},
    {false, "Mesa DRI swrast", WindowRenderer::Software},
    {false, "zink (LLVMPIPE (LLVM 15.0.6, 256 bits))", WindowRenderer::Software},
    // A GPU whose driver merely compiles with LLVM is hardware.
    {false, "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)",
     WindowRenderer::AcceleratedVsync},
    {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", WindowRenderer::AcceleratedVsync},
    {false, "NVIDIA GeForce GTX 1060/PCIe/SSE2", WindowRenderer::AcceleratedVsync},
    // Unknown (no OpenGL, or the probe failed): as before, accelerated first.
    {false, "", WindowRenderer::AcceleratedVsync},
    {false, nullptr, WindowRenderer::AcceleratedVsync},
    // A renderer the player named through SDL_RENDER_DRIVER is left to SDL.
    {true, "llvmpipe (LLVM 15.0.6, 256 bits)", WindowRenderer::AcceleratedVsync},
};

TEST(RendererChoice, SoftwareGoesFirstOnlyWhenOpenGlRasterisesOnTheCpuAndNoDriverWasNamed) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.glRenderer != nullptr ? c.glRenderer : "(null)");
    SCOPED_TRACE(c.explicitDriver ? "driver named" : "no driver named");
    WindowRenderer order[kWindowRendererCount];
    ChooseWindowRenderers(c.explicitDriver, c.glRenderer, order);
    EXPECT_EQ(order[0], c.first);
    // Every renderer stays in the list as a fallback, each once.
    const WindowRenderer all[] = {WindowRenderer::AcceleratedVsync, WindowRenderer::Accelerated,
                                  WindowRenderer::Software};
    EXPECT_TRUE(std::is_permutation(std::begin(order), std::end(order), std::begin(all)));
  }
}

}  // namespace
