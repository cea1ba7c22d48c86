// renderer_choice.cpp -- the order of SDL renderers for the window, by what OpenGL runs on.
#include "render/renderer_choice.h"

#include "platform/software_rasteriser.h"

void ChooseWindowRenderers(bool explicitDriver, const char* glRenderer,
                           WindowRenderer (&order)[kWindowRendererCount]) {
  if (!explicitDriver && IsSoftwareRasteriser(glRenderer)) {
    order[0] = WindowRenderer::Software;
    order[1] = WindowRenderer::AcceleratedVsync;
    order[2] = WindowRenderer::Accelerated;
    return;
  }
  order[0] = WindowRenderer::AcceleratedVsync;
  order[1] = WindowRenderer::Accelerated;
  order[2] = WindowRenderer::Software;
}
