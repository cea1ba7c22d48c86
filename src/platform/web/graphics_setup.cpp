// web/graphics_setup.cpp -- the canvas's device in a browser: WebGL is the one renderer there.
#include "platform/graphics_setup.h"

#include "platform/web/graphics_device.h"
#include "platform/web/host_window.h"

GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, GraphicsSetupFailure& failure) {
  if (window == nullptr || !window->open) {
    failure = GraphicsSetupFailure::NoGraphicsSystem;
    return nullptr;
  }
  GraphicsDevice* device = CreateWebGlDevice(kWebCanvas);
  failure = device != nullptr ? GraphicsSetupFailure::None : GraphicsSetupFailure::NoDevice;
  return device;
}
