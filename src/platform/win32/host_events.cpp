// win32/host_events.cpp -- the thread's message queue as the loop's events: messages go through
// TranslateMessage and DispatchMessageW, and what the window procedure made of them comes back.
#include <windows.h>

#include "platform/win32/host.h"
#include "platform/win32/host_events_queue.h"
#include "platform/win32/host_test_hooks.h"
#include "platform/win32/host_window.h"

namespace {

constexpr int kQueueSize = 16;

struct WindowEventQueue {
  HostEventKind kinds[kQueueSize];
  int first = 0;
  int count = 0;
};

WindowEventQueue g_windowEvents;

bool TakeWindowEvent(HostEvent& event) {
  if (g_windowEvents.count == 0) return false;
  event.kind = g_windowEvents.kinds[g_windowEvents.first];
  g_windowEvents.first = (g_windowEvents.first + 1) % kQueueSize;
  --g_windowEvents.count;
  return true;
}

// One message taken off the queue: the quit message closes; every other one is dispatched and
// comes back as the first event its window procedure queued, or as Other.
HostEvent Handle(const MSG& message) {
  HostEvent event{HostEventKind::Other};
  if (message.message == WM_QUIT) {
    event.kind = HostEventKind::Close;
    return event;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
  TakeWindowEvent(event);
  return event;
}

class Win32EventSource : public EventSource {
 public:
  bool PollEvent(HostEvent& event) override {
    if (TakeWindowEvent(event) || TakeTestHookEvent(event)) return true;
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    event = Handle(message);
    return true;
  }

  bool WaitEvent(HostEvent& event) override {
    if (TakeWindowEvent(event)) return true;
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return false;
    if (got == 0) {
      event.kind = HostEventKind::Close;
      return true;
    }
    event = Handle(message);
    return true;
  }

  void PostClose() override {
    if (g_hWnd != nullptr && g_hWnd->hwnd != nullptr) {
      // Default processing of WM_CLOSE destroys the window; WM_DESTROY then posts the quit.
      PostMessageW(g_hWnd->hwnd, WM_CLOSE, 0, 0);
    } else {
      PostQuitMessage(0);
    }
  }

  // timeBeginPeriod(1) at the host's start makes this a millisecond, not a 15.6 ms tick.
  void Sleep(unsigned milliseconds) override {
    if (!FramesUnpaced()) ::Sleep(milliseconds);
  }
};

}  // namespace

void QueueWindowEvent(HostEventKind kind) {
  if (g_windowEvents.count == kQueueSize) return;
  g_windowEvents.kinds[(g_windowEvents.first + g_windowEvents.count) % kQueueSize] = kind;
  ++g_windowEvents.count;
}

EventSource& GetWin32EventSource() {
  static Win32EventSource source;
  return source;
}
