// web/graphics_device.h -- the drawing device on the canvas's WebGL context.
#pragma once

#include "platform/graphics_device.h"

// A device drawing into the canvas named by the CSS selector, at the canvas's own size; null when
// the browser gives no WebGL context (it has said why on the console).
GraphicsDevice* CreateWebGlDevice(const char* canvasSelector);
