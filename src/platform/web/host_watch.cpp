// web/host_watch.cpp -- a recorded run to watch, named by the page's address (?watch=STAGE&
// player=ID): the page fetches the proof's bytes from its own server (quolva-page.js), the game
// takes them from there, and the page shows how the watch ended.
#include <emscripten.h>

#include "platform/web/host.h"

namespace {

// The page's quolvaWatch: null unless the address asks to watch; its state 'waiting', 'ready'
// (bytes in a Uint8Array), 'missing' or 'failed'.
// clang-format off
EM_JS(int, PageAsksToWatch, (), {
  return Module.quolvaWatch ? 1 : 0;
});

EM_JS(int, PageWatchState, (), {
  return ({ waiting: 0, ready: 1, missing: 2 })[Module.quolvaWatch.state] ?? 3;
});

EM_JS(int, CopyPageWatchBytes, (std::uint8_t* out, int capacity), {
  const bytes = Module.quolvaWatch.bytes;
  HEAPU8.set(bytes.subarray(0, Math.min(capacity, bytes.length)), out);
  return bytes.length;
});

EM_JS(void, ShowPageWatchEnded, (int end, const char* text), {
  if (typeof Module.quolvaShowWatched === "function") Module.quolvaShowWatched(end, UTF8ToString(text));
});
// clang-format on

class PageWatchSource final : public WatchSource {
 public:
  WatchFetch FetchProof(std::uint8_t* out, std::size_t capacity, std::size_t* count) override {
    switch (PageWatchState()) {
      case 0:
        return WatchFetch::kWaiting;
      case 1:
        *count = static_cast<std::size_t>(CopyPageWatchBytes(out, static_cast<int>(capacity)));
        return WatchFetch::kReady;
      case 2:
        return WatchFetch::kMissing;
      default:
        return WatchFetch::kFailed;
    }
  }

  void ShowWatchEnded(WatchEnd end, const char* text) override {
    ShowPageWatchEnded(static_cast<int>(end), text);
  }
};

}  // namespace

WatchSource* GetWebWatchSource() {
  static PageWatchSource source;
  return PageAsksToWatch() != 0 ? &source : nullptr;
}
