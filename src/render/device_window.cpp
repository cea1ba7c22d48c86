// device_window.cpp -- InitD3D: the window's device on the renderer that suits the machine.
#include <SDL.h>

#include <cstdio>

#include "platform/graphics_software_rasteriser.h"
#include "platform/host_debug_log.h"
#include "platform/host_message_box.h"
#include "platform/sdl/graphics_device.h"
#include "platform/sdl/graphics_opengl_probe.h"
#include "platform/sdl/host_window.h"
#include "render/device.h"
#include "render/renderer_choice.h"

namespace {

constexpr int kGlNameSize = 128;

}  // namespace

std::int32_t InitD3D() {
  // Without a window or a video system there is nothing a device could draw into.
  if (g_hWnd == nullptr || g_hWnd->sdlWindow == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    ShowMessageBox("DirectXD3D9オブジェクト生成失敗", "ERROR");
    return kResultFail;
  }
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool explicitDriver = driver != nullptr && driver[0] != '\0';
  // Asked before the window's renderer exists: making the OpenGL renderer first and dropping it
  // would cost the start-up that the software one saves. Where the X server leaves Mesa only
  // its CPU rasteriser, not even a throw-away context is needed to know.
  char glName[kGlNameSize] = "";
  bool openGlOnCpu = false;
  if (!explicitDriver) {
    if (XServerOffersNoDirectRendering(g_hWnd->sdlWindow)) {
      openGlOnCpu = true;
      std::snprintf(glName, sizeof glName, "%s", "a CPU rasteriser (no direct rendering)");
    } else {
      openGlOnCpu = ReadOpenGlRendererName(glName, sizeof glName) && IsSoftwareRasteriser(glName);
    }
  }
  WindowRenderer order[kWindowRendererCount];
  ChooseWindowRenderers(explicitDriver, openGlOnCpu, order);
  if (order[0] == WindowRenderer::Software) {
    char line[kGlNameSize + 64];
    std::snprintf(line, sizeof line, "software renderer: OpenGL runs on %s\n", glName);
    WriteDebugText(line);
  }
  for (WindowRenderer kind : order) {
    g_pD3DDevice = CreateWindowGraphicsDevice(g_hWnd->sdlWindow, kind);
    if (g_pD3DDevice != nullptr) {
      return kResultOk;
    }
  }
  ShowMessageBox("DirectXデバイス生成失敗", "ERROR");
  return kResultFail;
}
