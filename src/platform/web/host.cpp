// web/host.cpp -- the host in a browser tab: the canvas as the window, the page's events, input,
// clock and boxes, and OpenAL's sound output.
#include "platform/web/host.h"

#include "platform/web/audio_output.h"
#include "platform/web/host_window.h"

namespace {

class WebHost final : public Host {
 public:
  bool Start() override {
    InstallWebMessageBox();
    SetMessageEchoToConsole(true);
    InstallWebClockAndLog();
    // Before the program reads its settings: the player's id from the last visit.
    RestoreStoredGameFiles();
    InstallWebInputCallbacks();
    return true;
  }

  EventSource& Events() override { return GetWebEventSource(); }

  // The page made the canvas at its fixed size; the stylesheet hides the pointer over it.
  bool OpenMainWindow(const char* /*title*/, int /*width*/, int /*height*/) override {
    HostWindow& window = GetWebWindow();
    window.open = true;
    g_hWnd = &window;
    return true;
  }

  AudioOutput& Audio() override { return GetWebAudioOutput(); }

  InputSystem* CreateInputSystem() override { return CreateWebInputSystem(); }

  WatchSource* WatchedProof() override { return GetWebWatchSource(); }

  void EndStartUp() override { SetMessageEchoToConsole(false); }

  void CloseMainWindow() override { GetWebWindow().open = false; }

  void Stop() override {}
};

}  // namespace

HostWindow& GetWebWindow() {
  static HostWindow window;
  return window;
}

Host& GetWebHost() {
  static WebHost host;
  return host;
}
