// sdl/graphics_renderer_choice.h -- which of SDL's renderers the window's device tries first.
#pragma once

#include "platform/sdl/graphics_device.h"

inline constexpr int kWindowRendererCount = 3;

// CreateWindowGraphicsDevice: the renderers to try, best first. explicitDriver: the player named
// one through SDL_RENDER_DRIVER, and SDL makes that one whatever it runs on. openGlOnCpu: OpenGL
// here rasterises on the CPU, which costs more per frame, and far more to start, than SDL's own
// software renderer, which then goes first; otherwise the accelerated renderer does, with vsync
// if it can.
void ChooseWindowRenderers(bool explicitDriver, bool openGlOnCpu,
                           WindowRenderer (&order)[kWindowRendererCount]);
