// app_fixture.cpp -- the shell tests' scratch game directory and captured host output.
#include "app_fixture.h"

#include <filesystem>

#include "app/frame_cycle.h"
#include "game/scene.h"
#include "platform/host_clock.h"
#include "platform/host_debug_log.h"
#include "platform/host_message_box.h"
#include "render/device.h"

// Gives each shell test its own copy of the built game, run on a headless host. SetUp copies the
// data, points the message box, debug text and clock hooks at the functions here, then wraps the
// device; TearDown undoes this. The hooks are plain functions, so what they capture lives in
// process-wide state.
std::uint32_t g_testClock = 0;

std::vector<CapturedMessage>& Messages() {
  static std::vector<CapturedMessage> messages;
  return messages;
}

std::vector<std::string>& DebugLines() {
  static std::vector<std::string> lines;
  return lines;
}

namespace {

void CaptureMessage(const char* text, const char* caption) { Messages().push_back({text, caption}); }
void CaptureDebugLine(const char* text) { DebugLines().push_back(text); }
std::uint32_t TestClock() { return g_testClock; }

}  // namespace

void AppTest::SetUp() {
  namespace fs = std::filesystem;
  // The build's own game directory, fixed when the fixture was compiled.
  const fs::path game = QUOLVA_TEST_GAME_DIR;
  ASSERT_TRUE(fs::exists(game / "Stage" / "stage1.zq_")) << "game data not built in " << game;

  scratch_.emplace("app");
  ASSERT_TRUE(scratch_->Ok());
  for (const auto& entry : fs::directory_iterator(game)) {
    const std::string name = entry.path().filename().string();
    // Left out, so a test never starts from settings saved in the build directory.
    if (name == "quolva" || name == "TOVA.INI") continue;
    fs::copy(entry.path(), scratch_->File(name), fs::copy_options::recursive);
  }

  // These lists outlive each test, so the last one's lines must go.
  Messages().clear();
  DebugLines().clear();
  SetMessageBoxHandler(CaptureMessage);
  SetDebugTextHandler(CaptureDebugLine);
  // Over 1000 ms past the zero rate time set below, so the first frame writes a rate line.
  g_testClock = 100000;
  SetMillisecondSource(TestClock);

  host_ = &InstallHeadlessHost();
  ASSERT_NE(g_pD3DDevice, nullptr);
  // The wrapper now owns the headless device and deletes it in its destructor.
  g_pD3DDevice = new CountingDevice(g_pD3DDevice);
  g_frameNo = kSceneInit;
  g_rateTime = 0;
  g_rateFrames = 0;
}

void AppTest::TearDown() {
  RemoveHeadlessHost();
  SetMillisecondSource(nullptr);
  SetDebugTextHandler(nullptr);
  SetMessageBoxHandler(nullptr);
  scratch_.reset();
}

// The cast holds only while SetUp's wrapper is installed.
CountingDevice& AppTest::Device() { return *static_cast<CountingDevice*>(g_pD3DDevice); }

std::vector<std::uint32_t> AppTest::Pixels() {
  std::vector<std::uint32_t> pixels(1024 * 768);
  EXPECT_TRUE(g_pD3DDevice->ReadPixels(0, 0, 1024, 768, pixels.data()));
  return pixels;
}
