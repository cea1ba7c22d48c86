// host_events.h -- the window events the message loop handles, and where they come from.
#pragma once

// Only what the game reacts to is told apart; everything else arrives as Other.
enum class HostEventKind {
  Other,
  Close,       // close button, window manager, or a close the program asked for itself
  EscapeKey,   // Escape pressed while the window has the keyboard
  Minimised,   // frames stop
  Restored,    // shown again after being minimised: device reset, frames resume
};

struct HostEvent {
  HostEventKind kind;
};

// Held by the host (Host::Events): SDL's queue in the program, a scripted queue in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Non-blocking: true and the event when one is pending.
  virtual bool PollEvent(HostEvent& event) = 0;
  // Blocks until an event arrives; false when waiting failed (nothing will ever arrive).
  virtual bool WaitEvent(HostEvent& event) = 0;
  // Queues a Close behind the events already pending (Escape closes the window this way).
  virtual void PostClose() = 0;
  // The 1 ms yield after every frame and the pacing waits.
  virtual void Sleep(unsigned milliseconds) = 0;
};
