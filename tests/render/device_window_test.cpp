// device_window_test.cpp -- InitD3D on a window backend of the test's own: the device it makes
// becomes g_pD3DDevice, and each way of failing gets its own message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics_setup.h"
#include "render/device.h"
#include "support/message_capture.h"

namespace {

// What the stand-in backend answers next, and the window it was asked about.
GraphicsSetupFailure g_nextFailure = GraphicsSetupFailure::None;
HostWindow* g_askedFor = nullptr;

}  // namespace

// The window backend of render_tests: all a new backend implements for InitD3D.
GraphicsDevice* CreateWindowGraphicsDevice(HostWindow* window, GraphicsSetupFailure& failure) {
  g_askedFor = window;
  failure = g_nextFailure;
  return failure == GraphicsSetupFailure::None ? CreateHeadlessGraphicsDevice(1024, 768) : nullptr;
}

namespace {

struct StartCase {
  const char* name;
  GraphicsSetupFailure failure;
  std::int32_t result;
  std::vector<std::string> messages;
};

TEST(DeviceWindowTest, TheWindowsDeviceOrTheMessageForWhatIsMissing) {
  const StartCase cases[] = {
      {"device made", GraphicsSetupFailure::None, kResultOk, {}},
      {"no drawing system",
       GraphicsSetupFailure::NoGraphicsSystem,
       kResultFail,
       {"ERROR|DirectXD3D9オブジェクト生成失敗"}},
      {"no device", GraphicsSetupFailure::NoDevice, kResultFail, {"ERROR|DirectXデバイス生成失敗"}},
  };
  HostWindow* const window = reinterpret_cast<HostWindow*>(&g_nextFailure);
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    g_nextFailure = c.failure;
    g_askedFor = nullptr;
    g_hWnd = window;
    EXPECT_EQ(InitD3D(), c.result);
    EXPECT_EQ(g_askedFor, window) << "the device must be made for the main window";
    EXPECT_EQ(g_pD3DDevice != nullptr, c.result == kResultOk);
    EXPECT_EQ(capture.messages(), c.messages);
    ReleaseD3D();
    g_hWnd = nullptr;
  }
}

}  // namespace
