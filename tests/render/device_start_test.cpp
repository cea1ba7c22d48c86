// device_start_test.cpp -- InitD3D: the window's device and its renderer, and its message when
// there is no window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pixel_check.h"
#include "platform/graphics_software_rasteriser.h"
#include "platform/sdl/graphics_device.h"
#include "platform/sdl/graphics_opengl_probe.h"
#include "platform/sdl/host_window.h"
#include "render/device.h"
#include "support/message_capture.h"

namespace {

class DeviceStartTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleaseD3D();
    g_hWnd = nullptr;
    if (window_.sdlWindow != nullptr) {
      SDL_DestroyWindow(window_.sdlWindow);
      window_.sdlWindow = nullptr;
    }
    SDL_Quit();
  }
  MessageCapture capture_;
  HostWindow window_{nullptr};
};

TEST_F(DeviceStartTest, WithoutAWindowItReportsTheMissingDrawingSystem) {
  EXPECT_EQ(InitD3D(), kResultFail);
  EXPECT_EQ(g_pD3DDevice, nullptr);
  EXPECT_EQ(capture_.messages(), std::vector<std::string>{"ERROR|DirectXD3D9オブジェクト生成失敗"});
}

// SDL's dummy video driver has no accelerated renderer: the third attempt, software, draws.
TEST_F(DeviceStartTest, FallsBackToTheSoftwareRendererForTheWindow) {
  ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  window_.sdlWindow = SDL_CreateWindow("device test", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_.sdlWindow, nullptr) << SDL_GetError();
  g_hWnd = &window_;
  ASSERT_EQ(InitD3D(), kResultOk);
  ASSERT_NE(g_pD3DDevice, nullptr);
  EXPECT_TRUE(capture_.messages().empty());
  g_pD3DDevice->Clear(0xFF204060u);
  EXPECT_EQ(pixel_check::RgbAt(*g_pD3DDevice, 1023, 767), 0x204060u);
  g_pD3DDevice->Present();
}

// On a real display: SDL's software renderer exactly when OpenGL runs on the CPU (Mesa's
// llvmpipe under Xvfb), unless the player named a renderer, which is then the one made.
TEST_F(DeviceStartTest, PicksTheSoftwareRendererWhenOpenGlRunsOnTheCpu) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  ASSERT_EQ(setenv("SDL_VIDEODRIVER", "x11", 1), 0);
  struct Case {
    const char* namedDriver;  // null: none
    const char* expected;     // null: software exactly when OpenGL runs on the CPU
  };
  for (const Case& c : {Case{nullptr, nullptr}, Case{"opengl", "opengl"},
                        Case{"software", "software"}}) {
    SCOPED_TRACE(c.namedDriver != nullptr ? c.namedDriver : "no driver named");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    if (c.namedDriver != nullptr) SDL_SetHint(SDL_HINT_RENDER_DRIVER, c.namedDriver);
    char glName[128];
    const bool haveGl = ReadOpenGlRendererName(glName, sizeof glName);
    window_.sdlWindow = SDL_CreateWindow("device test", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_.sdlWindow, nullptr) << SDL_GetError();
    // The shortcut that skips loading OpenGL must never claim the CPU for a real GPU.
    if (XServerOffersNoDirectRendering(window_.sdlWindow)) {
      EXPECT_TRUE(IsSoftwareRasteriser(glName)) << glName;
    }
    g_hWnd = &window_;
    ASSERT_EQ(InitD3D(), kResultOk);
    const std::string name = RendererName(g_pD3DDevice);
    if (c.expected != nullptr) {
      EXPECT_EQ(name, c.expected);
    } else {
      ASSERT_TRUE(haveGl) << "no OpenGL on this display";
      EXPECT_EQ(name == "software", IsSoftwareRasteriser(glName)) << name << " on " << glName;
    }
    g_pD3DDevice->Clear(0xFF204060u);
    EXPECT_EQ(pixel_check::RgbAt(*g_pD3DDevice, 1023, 767), 0x204060u);
    TearDown();
  }
}

}  // namespace
