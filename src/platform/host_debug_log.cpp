// host_debug_log.cpp -- routes debug text to the handler the program installed, if any.
#include "platform/host_debug_log.h"

namespace {

DebugTextHandler g_debugTextHandler = nullptr;

}  // namespace

void WriteDebugText(const char* text) {
  if (g_debugTextHandler != nullptr && text != nullptr) g_debugTextHandler(text);
}

void SetDebugTextHandler(DebugTextHandler handler) { g_debugTextHandler = handler; }
