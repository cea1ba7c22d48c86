// sdl/host_events.cpp -- SDL's event queue reduced to the events the message loop handles.
#include <SDL.h>

#include "platform/sdl/host.h"

namespace {

// Reduces SDL's event queue to the few kinds the message loop acts on. Polling and waiting both
// take one event and classify it here, and whatever has no meaning to the loop comes out as Other.
// A posted close goes through the same queue as SDL's own events.
HostEventKind Classify(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return HostEventKind::Close;
    case SDL_KEYDOWN:
      return event.key.keysym.scancode == SDL_SCANCODE_ESCAPE ? HostEventKind::EscapeKey
                                                              : HostEventKind::Other;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return HostEventKind::Close;
        case SDL_WINDOWEVENT_MINIMIZED:
          return HostEventKind::Minimised;
        case SDL_WINDOWEVENT_RESTORED:
          return HostEventKind::Restored;
        default:
          return HostEventKind::Other;
      }
    default:
      return HostEventKind::Other;
  }
}

class SdlEventSource : public EventSource {
 public:
  bool PollEvent(HostEvent& event) override {
    SDL_Event sdlEvent;
    // True means an event was taken, even one of kind Other; false means the queue is empty and
    // leaves event untouched.
    if (SDL_PollEvent(&sdlEvent) == 0) return false;
    event.kind = Classify(sdlEvent);
    return true;
  }

  bool WaitEvent(HostEvent& event) override {
    SDL_Event sdlEvent;
    if (SDL_WaitEvent(&sdlEvent) == 0) return false;
    event.kind = Classify(sdlEvent);
    return true;
  }

  void PostClose() override {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // Classify turns this into Close once the events queued before it have been taken.
    SDL_PushEvent(&quit);
  }

  void Sleep(unsigned milliseconds) override { SDL_Delay(milliseconds); }
};

}  // namespace

EventSource& GetSdlEventSource() {
  static SdlEventSource source;
  return source;
}
