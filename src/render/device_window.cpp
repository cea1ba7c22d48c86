// device_window.cpp -- InitD3D: the window's device, best renderer first, software last.
#include <SDL.h>

#include <initializer_list>

#include "platform/message_box.h"
#include "platform/sdl_graphics_device.h"
#include "platform/sdl_host_window.h"
#include "render/device.h"

std::int32_t InitD3D() {
  // Without a window or a video system there is nothing a device could draw into.
  if (g_hWnd == nullptr || g_hWnd->sdlWindow == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    ShowMessageBox("DirectXD3D9オブジェクト生成失敗", "ERROR");
    return kResultFail;
  }
  for (WindowRenderer kind :
       {WindowRenderer::AcceleratedVsync, WindowRenderer::Accelerated, WindowRenderer::Software}) {
    g_pD3DDevice = CreateWindowGraphicsDevice(g_hWnd->sdlWindow, kind);
    if (g_pD3DDevice != nullptr) {
      return kResultOk;
    }
  }
  ShowMessageBox("DirectXデバイス生成失敗", "ERROR");
  return kResultFail;
}
