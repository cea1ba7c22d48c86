// audio_event.cpp -- auto-reset events on one lock and condition shared by every event.
#include "platform/audio_event.h"

#include <condition_variable>
#include <mutex>

namespace {

// Events fire a few times a second, so one lock for all of them costs nothing, and it makes
// waiting for either of two events trivially race-free. It is never destroyed: stream buffers
// in static storage still set events while the program's statics are being torn down.
struct EventHub {
  std::mutex mutex;
  std::condition_variable changed;
};

EventHub& Hub() {
  static EventHub* hub = new EventHub;
  return *hub;
}

}  // namespace

void AudioEvent::Set() {
  EventHub& hub = Hub();
  {
    std::lock_guard<std::mutex> guard(hub.mutex);
    m_signalled = true;
  }
  hub.changed.notify_all();
}

int WaitForEither(AudioEvent& first, AudioEvent& second) {
  EventHub& hub = Hub();
  std::unique_lock<std::mutex> lock(hub.mutex);
  hub.changed.wait(lock, [&] { return first.m_signalled || second.m_signalled; });
  if (first.m_signalled) {
    first.m_signalled = false;
    return 0;
  }
  second.m_signalled = false;
  return 1;
}

bool TakeSignal(AudioEvent& event) {
  std::lock_guard<std::mutex> guard(Hub().mutex);
  const bool signalled = event.m_signalled;
  event.m_signalled = false;
  return signalled;
}
