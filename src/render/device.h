// device.h -- the drawing device of the main window and the states every quad is drawn with.
#pragma once

#include <cstdint>

#include "platform/graphics_device.h"

// HRESULT-like results of InitD3D: negative is failure.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultFail = -1;

// Null until InitD3D, null again after ReleaseD3D; owns the device.
extern GraphicsDevice* g_pD3DDevice;

// Program entry, after the window: the device for g_hWnd from the window backend, or kResultFail
// after the message that says whether the drawing system or the device is missing.
std::int32_t InitD3D();

// Tests, benchmarks and runs without a display: the headless device, drawing into a 1024 x 768
// picture in memory instead of the window; kResultFail (no message) when it cannot be made.
std::int32_t InitHeadlessD3D();

// Program entry once, and after every device Reset: the six blending and texture states.
void SetRenderStates();

// Window restored: lets go of the board layer's target texture, resets the device and sets the
// states again. False when there is no device or it could not be reset (the next restore tries
// again); the layer is made again by the next play frame either way.
bool ResetD3D();

// Last step of the shutdown: textures, then the device.
void ReleaseD3D();
