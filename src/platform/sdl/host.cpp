// sdl/host.cpp -- the SDL host: SDL's start and stop around the window, events, input and sound.
#include "platform/sdl/host.h"

#include <SDL.h>

#include <cstdio>

#include "platform/host_message_box.h"
#include "platform/sdl/audio_output.h"

namespace {

class SdlHost final : public Host {
 public:
  bool Start() override {
    // A failed start must be readable from a terminal too, not only from a box.
    InstallSdlMessageBox();
    SetMessageEchoToStandardError(true);
    ChooseSdlVideoDrivers();
    // SDL's start takes the place of the COM start-up the game once needed.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "画面を開けません (SDL: %s)。X11 の DISPLAY か Wayland の WAYLAND_DISPLAY を確かめてください。",
                    SDL_GetError());
      ShowMessageBox(text, "ERROR");
      return false;
    }
    InstallSdlClockAndLog();
    return true;
  }

  EventSource& Events() override { return GetSdlEventSource(); }

  bool OpenMainWindow(const char* title, int width, int height) override {
    if (OpenSdlMainWindow(title, width, height) != nullptr) return true;
    std::fprintf(stderr, "ウィンドウを作成できません: %s\n", SDL_GetError());
    return false;
  }

  AudioOutput& Audio() override { return GetSdlAudioOutput(); }

  InputSystem* CreateInputSystem() override { return CreateSdlInputSystem(); }

  void EndStartUp() override { SetMessageEchoToStandardError(false); }

  void CloseMainWindow() override { CloseSdlMainWindow(); }

  void Stop() override { SDL_Quit(); }
};

}  // namespace

Host& GetSdlHost() {
  static SdlHost host;
  return host;
}
