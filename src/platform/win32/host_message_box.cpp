// win32/host_message_box.cpp -- MessageBoxW owned by the main window, the game's UTF-8 texts
// widened at the edge.
#include <windows.h>

#include <string>

#include "platform/host_message_box.h"
#include "platform/win32/host.h"
#include "platform/win32/host_window.h"
#include "platform/win32/utf16.h"

namespace {

// Read at every box: when set, the text goes to standard error before the box opens, so it is
// there even while the box waits for an answer.
bool g_echoToStandardError = false;

void ShowWin32MessageBox(const char* text, const char* caption) {
  if (g_echoToStandardError) WriteMessageToStandardError(text, caption);
  const std::wstring wideText = WidenUtf8(text);
  const std::wstring wideCaption = WidenUtf8(caption);
  HWND owner = g_hWnd != nullptr ? g_hWnd->hwnd : nullptr;
  // The main window may be destroyed already. An owner that no longer exists would make
  // MessageBoxW fail, so the box opens without one.
  if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
  // Zero means no box was shown. The text then goes to standard error, unless the echo above wrote
  // it.
  if (MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), MB_OK) == 0 &&
      !g_echoToStandardError) {
    WriteMessageToStandardError(text, caption);
  }
}

}  // namespace

void InstallWin32MessageBox() { SetMessageBoxHandler(ShowWin32MessageBox); }

void SetMessageEchoToStandardError(bool echo) { g_echoToStandardError = echo; }
