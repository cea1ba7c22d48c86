// app_fixture.h -- what the shell's tests share: a scratch game directory, a device that counts
// the frame calls, and captured message boxes, debug lines and clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_host.h"
#include "platform/graphics_device.h"
#include "support/scratch_dir.h"

// Forwards to the device it owns and counts the calls the frame cycle and the loop make. It
// can be told to lose itself as Direct3D does: at one Present the pictures of its target
// textures are spoilt, and that Present and every one after it report DeviceLost until a
// Reset succeeds.
class CountingDevice : public GraphicsDevice {
 public:
  explicit CountingDevice(GraphicsDevice* inner) : inner_(inner) {}
  ~CountingDevice() override { delete inner_; }

  void Clear(std::uint32_t argb) override { ++clears; inner_->Clear(argb); }
  void BeginScene() override { ++begins; inner_->BeginScene(); }
  void EndScene() override { ++ends; inner_->EndScene(); }
  PresentResult Present() override {
    ++presents;
    const PresentResult result = inner_->Present();
    if (presents == losePresent) Lose();
    if (onPresent) onPresent();
    return lost ? PresentResult::DeviceLost : result;
  }
  void SetTexture(Texture* texture) override { inner_->SetTexture(texture); }
  void DrawQuad(const ScreenVertex (&vertices)[4]) override { inner_->DrawQuad(vertices); }
  bool Reset() override {
    ++resets;
    // A reset comes only after the holders let go of their targets (ResetD3D), so none listed
    // here lives past it.
    targets_.clear();
    if (failResets > 0) {
      --failResets;
      return false;
    }
    const bool reset = inner_->Reset();
    failedResets += reset ? 0 : 1;  // refused by the device itself: a target still held
    if (reset) lost = false;
    return reset;
  }
  void SetRenderState(RenderState state, std::uint32_t value) override {
    ++stateSets;
    inner_->SetRenderState(state, value);
  }
  Texture* LoadTexture(const char* path, bool key) override { return inner_->LoadTexture(path, key); }
  bool ReadPixels(int x, int y, int w, int h, std::uint32_t* argb) override {
    return inner_->ReadPixels(x, y, w, h, argb);
  }
  Texture* CreateTargetTexture(int w, int h) override {
    Texture* target = inner_->CreateTargetTexture(w, h);
    if (target != nullptr) targets_.push_back(target);
    return target;
  }
  void SetRenderTarget(Texture* target) override { inner_->SetRenderTarget(target); }

  int clears = 0, begins = 0, ends = 0, presents = 0, resets = 0, failedResets = 0, stateSets = 0;
  std::function<void()> onPresent;
  int losePresent = 0;  // the Present, counted from 1, at which the device is lost (0: never)
  int failResets = 0;   // the next Resets that fail, the device still lost
  bool lost = false;

 private:
  // The targets made since the last reset: ResetD3D lets every one go before it resets.
  void Lose() {
    lost = true;
    for (Texture* target : targets_) {
      inner_->SetRenderTarget(target);
      inner_->Clear(0xFFFF00FFu);  // opaque magenta: a spoilt picture shows
    }
    inner_->SetRenderTarget(nullptr);
  }

  GraphicsDevice* inner_;
  std::vector<Texture*> targets_;
};

struct CapturedMessage {
  std::string text;
  std::string caption;
};
std::vector<CapturedMessage>& Messages();
std::vector<std::string>& DebugLines();
// The clock RunFrame reads while the fixture is installed.
extern std::uint32_t g_testClock;

// Each test runs the headless host in a scratch copy of the game directory (images, stage
// files, sounds) so that nothing it writes, such as the settings file, lands in the build.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The headless device wrapped in a CountingDevice (installed in g_pD3DDevice).
  CountingDevice& Device();
  // Every pixel of the 1024 x 768 target.
  std::vector<std::uint32_t> Pixels();

  HeadlessHost* host_ = nullptr;

 private:
  // Made in SetUp and gone in TearDown, which a test may call in turn for a fresh directory.
  std::optional<ScratchWorkingDir> scratch_;
};
