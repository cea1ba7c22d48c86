// web/host_message_box.cpp -- message boxes as an overlay on the page. A page cannot stop for a
// modal box, so the game runs on under it; the player dismisses it with its OK button.
#include <emscripten.h>

#include "platform/host_message_box.h"
#include "platform/web/host.h"

namespace {

bool g_echoToConsole = false;

// The shell's overlay shows it; textContent keeps the text from being read as markup.
// clang-format off
EM_JS(void, ShowPageBox, (const char* text, const char* caption), {
  const message = { text: UTF8ToString(text), caption: UTF8ToString(caption) };
  if (typeof Module.quolvaShowMessage === "function") {
    Module.quolvaShowMessage(message.text, message.caption);
  } else {
    console.error((message.caption ? message.caption + ": " : "") + message.text);
  }
});
// clang-format on

void ShowWebMessageBox(const char* text, const char* caption) {
  if (g_echoToConsole) WriteMessageToStandardError(text, caption);
  ShowPageBox(text, caption);
}

}  // namespace

void InstallWebMessageBox() { SetMessageBoxHandler(ShowWebMessageBox); }

void SetMessageEchoToConsole(bool echo) { g_echoToConsole = echo; }
