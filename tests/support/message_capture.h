// message_capture.h -- catches the messages the game would show, as "caption|text", for tests.
#pragma once

#include <string>
#include <vector>

#include "platform/host_message_box.h"

// While it lives, ShowMessageBox appends to messages() instead of showing anything; the
// standard-error default comes back when it goes. One at a time: the handler is global.
class MessageCapture {
 public:
  MessageCapture() {
    Clear();
    SetMessageBoxHandler(&Capture);
  }
  ~MessageCapture() { SetMessageBoxHandler(nullptr); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::vector<std::string>& messages() const { return Store(); }
  void Clear() { Store().clear(); }

 private:
  static std::vector<std::string>& Store() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Capture(const char* text, const char* caption) {
    Store().push_back(std::string(caption) + "|" + text);
  }
};
