// web/graphics_setup.cpp -- the canvas's device in a browser: WebGL is the one renderer there, and
// the browser alone knows what it runs on.
#include "platform/graphics_setup.h"

#include <cstdio>

#include "platform/web/graphics_device.h"
#include "platform/web/host_window.h"

bool WindowCanHoldDevice(const HostWindow* window) { return window != nullptr && window->open; }

bool PlayerNamedRenderer() { return false; }

// The browser hides what its WebGL runs on, and no other renderer is there to choose.
bool OpenGlRunsOnCpu(HostWindow* /*window*/, char* name, std::size_t size) {
  if (name != nullptr && size > 0) name[0] = '\0';
  return false;
}

// Every kind is the canvas's WebGL context: the browser paces it with the display.
GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, WindowRenderer /*kind*/) {
  if (!WindowCanHoldDevice(window)) return nullptr;
  return CreateWebGlDevice(kWebCanvas);
}

// No device draws in memory in a browser.
GraphicsDevice* CreateHeadlessGraphicsDevice(int /*width*/, int /*height*/) { return nullptr; }

void SetQuadBatching(GraphicsDevice* device, bool batched) { SetWebGlQuadBatching(device, batched); }

const char* RendererName(GraphicsDevice* device) {
  return IsWebGlDevice(device) ? "webgl" : "";
}
