// web/host_events.cpp -- the page's events as the message loop sees them: Escape, a close, and
// the game held (hidden page, or waiting for the player's click) or let go again.
#include "platform/web/host.h"
#include "platform/web/page.h"

namespace {

class WebEventSource : public EventSource {
 public:
  bool PollEvent(HostEvent& event) override {
    if (count_ > 0) {
      event.kind = queue_[first_];
      first_ = (first_ + 1) % kQueueSize;
      --count_;
      return true;
    }
    // The page's hold works as minimising does: no frames, and a device reset when it ends.
    const bool held = PageHoldsGame();
    if (held == held_) return false;
    held_ = held;
    event.kind = held ? HostEventKind::Minimised : HostEventKind::Restored;
    return true;
  }

  // A page never waits: the loop step that may not block does not ask.
  bool WaitEvent(HostEvent& /*event*/) override { return false; }

  void PostClose() override { Push(HostEventKind::Close); }

  void Sleep(unsigned /*milliseconds*/) override {}

  // Called by the canvas's key callback. A queue full of events the loop has not taken yet drops
  // the newest: more than a frame's worth of Escapes says nothing new.
  void Push(HostEventKind kind) {
    if (count_ == kQueueSize) return;
    queue_[(first_ + count_) % kQueueSize] = kind;
    ++count_;
  }

 private:
  static constexpr int kQueueSize = 16;
  HostEventKind queue_[kQueueSize] = {};
  int first_ = 0;
  int count_ = 0;
  bool held_ = false;
};

WebEventSource& Source() {
  static WebEventSource source;
  return source;
}

}  // namespace

EventSource& GetWebEventSource() { return Source(); }

void PushWebEvent(HostEventKind kind) { Source().Push(kind); }
