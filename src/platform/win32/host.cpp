// win32/host.cpp -- the Windows host: COM and the player's folder at the start, the window,
// messages, DirectInput and DirectSound behind the program's host calls.
#include "platform/win32/host.h"

#include <objbase.h>

#include <cstdio>

#include "platform/win32/audio_output.h"
#include "platform/win32/game_folders.h"
#include "platform/win32/host_test_hooks.h"
#include "platform/win32/utf16.h"

namespace {

constexpr std::size_t kTitleChars = 128;

class Win32Host final : public Host {
 public:
  Win32Host(HINSTANCE instance, int showCommand) : instance_(instance), showCommand_(showCommand) {}

  bool Start() override {
    // A failed start must be readable from a terminal too, not only from a box.
    InstallWin32MessageBox();
    SetMessageEchoToStandardError(true);
    // DirectSound and the shell's folder lookup are COM objects of this thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      std::fputs("COM cannot be started\n", stderr);
      return false;
    }
    if (ChooseGameFolders() == PlayerFolder::LocalAppData) {
      std::fprintf(stderr, "the game's folder takes no writes: the player's files are in %s\n",
                   PlayerFolderName());
    }
    InstallWin32ClockAndLog();
    ReadTestHooks();
    return true;
  }

  EventSource& Events() override { return GetWin32EventSource(); }

  bool OpenMainWindow(const char* title, int width, int height) override {
    wchar_t wideTitle[kTitleChars];
    if (!WidenUtf8(title, wideTitle, kTitleChars)) wideTitle[0] = L'\0';
    if (OpenWin32MainWindow(instance_, showCommand_, wideTitle, width, height) != nullptr) return true;
    std::fprintf(stderr, "ウィンドウを作成できません (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }

  AudioOutput& Audio() override { return GetWin32AudioOutput(); }

  InputSystem* CreateInputSystem() override {
    InputSystem* replay = CreateReplayInputSystem();
    return replay != nullptr ? replay : CreateWin32InputSystem(instance_);
  }

  void EndStartUp() override { SetMessageEchoToStandardError(false); }

  void CloseMainWindow() override { CloseWin32MainWindow(); }

  // COM stays up: the sound output is still in use while statics are torn down at exit.
  void Stop() override {}

 private:
  HINSTANCE instance_;
  int showCommand_;
};

}  // namespace

Host& GetWin32Host(HINSTANCE instance, int showCommand) {
  static Win32Host host(instance, showCommand);
  return host;
}
