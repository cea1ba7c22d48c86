// program_test.cpp -- the order in which the program calls its host, from start to end, and how
// a failed start, a failed frame and a normal end leave it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"
#include "game/scene.h"
#include "platform/sdl/host.h"
#include "render/device.h"

namespace {

using K = HostEventKind;

// Notes every call and passes it on: the video system, the window and the start's messages
// to a host that has them (SDL's on its dummy driver, or one with no window, whose device
// cannot be made), the events, sound and input to the fixture's headless host.
class RecordingHost final : public Host {
 public:
  RecordingHost(Host& video, HeadlessHost& rest, std::string failAt)
      : video_(video), rest_(rest), failAt_(std::move(failAt)) {}

  bool Start() override { return Note("Start") && video_.Start(); }
  EventSource& Events() override {
    Note("Events");
    return rest_.Events();
  }
  bool OpenMainWindow(const char* title, int width, int height) override {
    return Note("OpenMainWindow") && video_.OpenMainWindow(title, width, height);
  }
  AudioOutput& Audio() override {
    Note("Audio");
    return rest_.Audio();
  }
  InputSystem* CreateInputSystem() override {
    Note("CreateInputSystem");
    return rest_.CreateInputSystem();
  }
  void EndStartUp() override {
    Note("EndStartUp");
    video_.EndStartUp();
  }
  void CloseMainWindow() override {
    Note("CloseMainWindow");
    video_.CloseMainWindow();
  }
  void Stop() override {
    Note("Stop");
    video_.Stop();
  }

  std::vector<std::string> calls;

 private:
  // False when the case fails this call.
  bool Note(const char* call) {
    calls.push_back(call);
    return failAt_ != call;
  }

  Host& video_;
  HeadlessHost& rest_;
  std::string failAt_;
};

struct ProgramCase {
  const char* name;
  bool sdlVideo;         // SDL on its dummy driver; otherwise a host without a window
  const char* failAt;    // the host call that fails ("" for none)
  bool corruptScene;     // the first frame fails
  bool ownLoop;          // driven as a browser drives it: start, non-blocking steps, end
  int exitCode;
  std::vector<std::string> calls;
  const char* message;   // the one message box of a windowless case ("" for none)
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class ProgramOrder : public AppTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramOrder, CallsTheHostInOrderAndEndsWithItsCode) {
  const ProgramCase& c = GetParam();
  if (c.sdlVideo) {
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
  }
  // The program makes its own devices in place of the fixture's.
  RemoveHeadlessHost();
  HeadlessHost rest;
  HeadlessHost windowless;
  RecordingHost host(c.sdlVideo ? GetSdlHost() : windowless, rest, c.failAt);
  // Escape waits for the loop, which then ends before its first frame; a corrupt scene ends it
  // at its first frame instead.
  if (c.corruptScene) {
    g_frameNo = 0;
  } else {
    ASSERT_TRUE(rest.events.Push(K::EscapeKey));
  }

  if (c.ownLoop) {
    ASSERT_TRUE(StartProgram(host));
    LoopEnd end = LoopEnd::WaitFailed;
    while (StepMessageLoop(LoopBlocking::Forbidden, end)) {
    }
    EXPECT_EQ(EndProgram(host, end), c.exitCode);
  } else {
    EXPECT_EQ(RunProgram(host), c.exitCode);
  }
  EXPECT_EQ(host.calls, c.calls);
  EXPECT_EQ(g_pEvents, nullptr);
  EXPECT_EQ(g_pD3DDevice, nullptr);
  if (c.sdlVideo) {
    // Its start put SDL's box in place of the fixture's capture; its video system stays up for
    // the exit, which here is the test's.
    GetSdlHost().Stop();
    return;
  }
  std::vector<std::string> texts;
  for (const CapturedMessage& m : Messages()) texts.push_back(m.text);
  EXPECT_EQ(texts, c.message[0] != '\0' ? std::vector<std::string>{c.message}
                                        : std::vector<std::string>{});
}

const std::vector<std::string> kWholeRun = {
    "Start", "Events", "OpenMainWindow", "Audio", "CreateInputSystem", "EndStartUp",
    "CloseMainWindow"};
const std::vector<std::string> kFailedWindow = {"Start", "Events", "OpenMainWindow",
                                                "CloseMainWindow", "Stop"};

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramOrder,
    ::testing::Values(
        ProgramCase{"EscapeEndsNormally", true, "", false, false, kExitNormal, kWholeRun, ""},
        ProgramCase{"FailedFrameEndsWithItsCode", true, "", true, false, kExitFailedFrame,
                    kWholeRun, ""},
        ProgramCase{"BrowserLoopEndsNormally", true, "", false, true, kExitNormal, kWholeRun, ""},
        ProgramCase{"BrowserLoopFailedFrame", true, "", true, true, kExitFailedFrame, kWholeRun,
                    ""},
        ProgramCase{"NoVideoSystemStopsAtOnce", false, "Start", false, false, kExitFailedStart,
                    {"Start"}, ""},
        ProgramCase{"NoWindowClosesAndStops", false, "OpenMainWindow", false, false,
                    kExitFailedStart, kFailedWindow, ""},
        // Without a window no drawing device can be made.
        ProgramCase{"NoDeviceClosesAndStops", false, "", false, false, kExitFailedStart,
                    kFailedWindow, "DirectXD3D9オブジェクト生成失敗"}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
