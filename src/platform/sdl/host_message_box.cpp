// sdl/host_message_box.cpp -- SDL's simple message box owned by the main window.
#include <SDL.h>

#include "platform/host_message_box.h"
#include "platform/sdl/host.h"
#include "platform/sdl/host_window.h"

namespace {

// Shows messages in an SDL box, with standard error as an echo when switched on and as the
// fallback when the box fails. The flag is shared by the handler and its setter.
bool g_echoToStandardError = false;

void ShowSdlMessageBox(const char* text, const char* caption) {
  if (g_echoToStandardError) WriteMessageToStandardError(text, caption);
  SDL_Window* owner = g_hWnd != nullptr ? g_hWnd->sdlWindow : nullptr;
  // With echo on the text is already written, so a failed box must not print it twice.
  if (SDL_ShowSimpleMessageBox(0, caption, text, owner) != 0 && !g_echoToStandardError) {
    WriteMessageToStandardError(text, caption);
  }
}

}  // namespace

void InstallSdlMessageBox() { SetMessageBoxHandler(ShowSdlMessageBox); }

void SetMessageEchoToStandardError(bool echo) { g_echoToStandardError = echo; }
