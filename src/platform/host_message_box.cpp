// host_message_box.cpp -- routes modal messages to whichever handler the program installed.
#include "platform/host_message_box.h"

#include <cstdio>

void WriteMessageToStandardError(const char* text, const char* caption) {
  // An empty caption drops the separator too, giving "text" rather than ": text".
  std::fprintf(stderr, "%s%s%s\n", caption, caption[0] != '\0' ? ": " : "", text);
}

namespace {

MessageBoxHandler g_messageBoxHandler = WriteMessageToStandardError;

}  // namespace

void ShowMessageBox(const char* text, const char* caption) {
  // Handlers get empty strings in place of null; the default one reads caption[0] without a check.
  g_messageBoxHandler(text != nullptr ? text : "", caption != nullptr ? caption : "");
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  // The pointer is never null, so ShowMessageBox calls it unchecked.
  g_messageBoxHandler = handler != nullptr ? handler : WriteMessageToStandardError;
}
