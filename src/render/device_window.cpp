// device_window.cpp -- InitD3D: the window's device on the renderer that suits the machine.
#include <cstdio>

#include "platform/graphics_setup.h"
#include "platform/host_debug_log.h"
#include "platform/host_message_box.h"
#include "render/device.h"
#include "render/renderer_choice.h"

namespace {

constexpr int kGlNameSize = 128;

}  // namespace

std::int32_t InitD3D() {
  // Without a window or a video system there is nothing a device could draw into.
  if (!WindowCanHoldDevice(g_hWnd)) {
    ShowMessageBox("DirectXD3D9オブジェクト生成失敗", "ERROR");
    return kResultFail;
  }
  const bool explicitDriver = PlayerNamedRenderer();
  // Asked before the window's renderer exists: making the OpenGL renderer first and dropping it
  // would cost the start-up that the software one saves.
  char glName[kGlNameSize] = "";
  const bool openGlOnCpu = !explicitDriver && OpenGlRunsOnCpu(g_hWnd, glName, sizeof glName);
  WindowRenderer order[kWindowRendererCount];
  ChooseWindowRenderers(explicitDriver, openGlOnCpu, order);
  if (order[0] == WindowRenderer::Software) {
    char line[kGlNameSize + 64];
    std::snprintf(line, sizeof line, "software renderer: OpenGL runs on %s\n", glName);
    WriteDebugText(line);
  }
  for (WindowRenderer kind : order) {
    g_pD3DDevice = CreateWindowGraphicsDevice(g_hWnd, kind);
    if (g_pD3DDevice != nullptr) {
      return kResultOk;
    }
  }
  ShowMessageBox("DirectXデバイス生成失敗", "ERROR");
  return kResultFail;
}
