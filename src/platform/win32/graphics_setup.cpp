// win32/graphics_setup.cpp -- the window's device on Windows: Direct3D 9 for the main window, made
// the three ways a Direct3D 9 device has always been asked for, best first.
#include "platform/graphics_setup.h"

#include "platform/win32/graphics_device.h"
#include "platform/win32/host_window.h"

namespace {

constexpr int kBackBufferWidth = 1024;
constexpr int kBackBufferHeight = 768;

// The hardware with its own vertex processing, then with the CPU's, then the reference rasteriser.
constexpr Direct3DDeviceKind kDeviceOrder[] = {
    Direct3DDeviceKind::HardwareVertexProcessing,
    Direct3DDeviceKind::SoftwareVertexProcessing,
    Direct3DDeviceKind::Reference,
};

}  // namespace

GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, GraphicsSetupFailure& failure) {
  if (window == nullptr || window->hwnd == nullptr || !IsWindow(window->hwnd) ||
      !Direct3DAvailable()) {
    failure = GraphicsSetupFailure::NoGraphicsSystem;
    return nullptr;
  }
  for (Direct3DDeviceKind kind : kDeviceOrder) {
    GraphicsDevice* device =
        CreateDirect3DDevice(window->hwnd, kind, kBackBufferWidth, kBackBufferHeight);
    if (device != nullptr) {
      failure = GraphicsSetupFailure::None;
      return device;
    }
  }
  failure = GraphicsSetupFailure::NoDevice;
  return nullptr;
}
