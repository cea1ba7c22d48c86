// host_debug_log.cpp -- routes debug text to the handler the program installed, if any, and the
// native hosts' switch that sends it to standard error.
#include "platform/host_debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DebugTextHandler g_debugTextHandler = nullptr;

}  // namespace

void WriteDebugText(const char* text) {
  if (g_debugTextHandler != nullptr && text != nullptr) g_debugTextHandler(text);
}

void SetDebugTextHandler(DebugTextHandler handler) { g_debugTextHandler = handler; }

bool DebugTextAskedForOnStandardError() {
  const char* value = std::getenv("QUOLVA_SHOW_FPS");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void WriteDebugTextToStandardError(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}
