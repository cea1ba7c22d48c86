// device_window.cpp -- InitD3D: the main window's device, and the player's message when there is
// none.
#include "platform/graphics_setup.h"
#include "platform/host_message_box.h"
#include "render/device.h"

std::int32_t InitD3D() {
  GraphicsSetupFailure failure = GraphicsSetupFailure::None;
  g_pD3DDevice = CreateWindowGraphicsDevice(g_hWnd, failure);
  if (g_pD3DDevice != nullptr) {
    return kResultOk;
  }
  // The first stands for the drawing system itself missing, the second for a system that made
  // no device.
  ShowMessageBox(failure == GraphicsSetupFailure::NoGraphicsSystem
                     ? "DirectXD3D9オブジェクト生成失敗"
                     : "DirectXデバイス生成失敗",
                 "ERROR");
  return kResultFail;
}
