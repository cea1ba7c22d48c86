// audio_event.h -- the auto-reset events a streaming buffer's worker sleeps on.
#pragma once

// Signalled by the output as its play cursor passes a notification position, or by the owner
// to end a worker. Auto-reset: one wait consumes the signal; signals set before anyone waits
// are kept (at most one).
class AudioEvent {
 public:
  AudioEvent() = default;
  AudioEvent(const AudioEvent&) = delete;
  AudioEvent& operator=(const AudioEvent&) = delete;

  // Any thread, including the output's mixing thread.
  void Set();

 private:
  friend int WaitForEither(AudioEvent& first, AudioEvent& second);
  friend bool TakeSignal(AudioEvent& event);
  bool m_signalled = false;  // guarded by the shared event lock
};

// Blocks until either event is signalled, consumes that signal and returns 0 for first and 1
// for second; when both are set, first wins.
int WaitForEither(AudioEvent& first, AudioEvent& second);

// Never blocks: consumes the event's signal and returns true when it was set. For a host without
// threads, whose frame serves the events a worker would wait for.
bool TakeSignal(AudioEvent& event);
