// win32/graphics_setup.cpp -- the window's device on Windows: Direct3D 9 for the main window, the
// three ways of making it tried in InitD3D's order.
#include "platform/graphics_setup.h"

#include "platform/win32/graphics_device.h"
#include "platform/win32/host_window.h"

namespace {

constexpr int kBackBufferWidth = 1024;
constexpr int kBackBufferHeight = 768;

}  // namespace

bool WindowCanHoldDevice(const HostWindow* window) {
  return window != nullptr && window->hwnd != nullptr && IsWindow(window->hwnd);
}

// Direct3D has a single renderer here: nothing for the player to name.
bool PlayerNamedRenderer() { return false; }

// The choice between a CPU and a GPU renderer is SDL's: Direct3D takes whatever the system has.
bool OpenGlRunsOnCpu(HostWindow*, char* name, std::size_t size) {
  if (name != nullptr && size > 0) name[0] = '\0';
  return false;
}

// The renderers in InitD3D's order map onto the three ways a Direct3D 9 device has always been
// asked for: the hardware with its own vertex processing, then with the CPU's, then the
// reference rasteriser.
GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, WindowRenderer kind) {
  if (!WindowCanHoldDevice(window)) return nullptr;
  Direct3DDeviceKind d3dKind = Direct3DDeviceKind::HardwareVertexProcessing;
  switch (kind) {
    case WindowRenderer::AcceleratedVsync:
      d3dKind = Direct3DDeviceKind::HardwareVertexProcessing;
      break;
    case WindowRenderer::Accelerated:
      d3dKind = Direct3DDeviceKind::SoftwareVertexProcessing;
      break;
    case WindowRenderer::Software:
      d3dKind = Direct3DDeviceKind::Reference;
      break;
  }
  return CreateDirect3DDevice(window->hwnd, d3dKind, kBackBufferWidth, kBackBufferHeight);
}

// Tests draw in memory on the Linux build only; the Windows build has none.
GraphicsDevice* CreateHeadlessGraphicsDevice(int, int) { return nullptr; }

// Direct3D draws each quad from memory as it comes; batching changes nothing it does.
void SetQuadBatching(GraphicsDevice*, bool) {}

const char* RendererName(GraphicsDevice*) { return ""; }
