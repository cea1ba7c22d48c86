// sdl/graphics_device_loss_test.cpp -- SDL's reset events reach the game as a lost Present.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/sdl/graphics_device.h"

namespace {

class SdlDeviceLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("loss test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    device_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  void Announce(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<GraphicsDevice> device_;
};

// Each announcement is one loss: the next Present reports it, the one after is back to normal.
TEST_F(SdlDeviceLossTest, ResetEventsMakeTheNextPresentReportTheLossOnce) {
  device_.reset(CreateSdlWindowGraphicsDevice(window_, WindowRenderer::Software));
  ASSERT_NE(device_, nullptr) << SDL_GetError();
  EXPECT_EQ(device_->Present(), PresentResult::Ok);
  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    SCOPED_TRACE(type);
    Announce(type);
    EXPECT_EQ(device_->Present(), PresentResult::DeviceLost);
    EXPECT_EQ(device_->Present(), PresentResult::Ok);
  }
  // Two announcements before a Present are still one loss.
  Announce(SDL_RENDER_TARGETS_RESET);
  Announce(SDL_RENDER_DEVICE_RESET);
  EXPECT_EQ(device_->Present(), PresentResult::DeviceLost);
  EXPECT_EQ(device_->Present(), PresentResult::Ok);
  // Other events are not losses.
  Announce(SDL_WINDOWEVENT);
  EXPECT_EQ(device_->Present(), PresentResult::Ok);
}

// The in-memory device's pictures are its own: SDL's announcements about the window's renderer
// are not about it.
TEST_F(SdlDeviceLossTest, InMemoryDeviceIsNeverLost) {
  device_.reset(CreateSdlMemoryGraphicsDevice(64, 48));
  ASSERT_NE(device_, nullptr) << SDL_GetError();
  Announce(SDL_RENDER_TARGETS_RESET);
  EXPECT_EQ(device_->Present(), PresentResult::Ok);
}

}  // namespace
