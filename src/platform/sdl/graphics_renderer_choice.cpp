// sdl/graphics_renderer_choice.cpp -- the order of SDL renderers for the window, by where OpenGL
// runs.
#include "platform/sdl/graphics_renderer_choice.h"

void ChooseWindowRenderers(bool explicitDriver, bool openGlOnCpu,
                           WindowRenderer (&order)[kWindowRendererCount]) {
  if (!explicitDriver && openGlOnCpu) {
    order[0] = WindowRenderer::Software;
    order[1] = WindowRenderer::AcceleratedVsync;
    order[2] = WindowRenderer::Accelerated;
    return;
  }
  order[0] = WindowRenderer::AcceleratedVsync;
  order[1] = WindowRenderer::Accelerated;
  order[2] = WindowRenderer::Software;
}
