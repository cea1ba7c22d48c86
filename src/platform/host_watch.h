// host_watch.h -- a recorded clear the player asked to watch instead of playing: where the host
// gets the proof's bytes from (a browser: the page's address names it, the page's server has it),
// and how it tells the player that the watch is over.
#pragma once

#include <cstddef>
#include <cstdint>

enum class WatchFetch : std::uint8_t {
  kWaiting,  // the bytes are on their way
  kReady,    // the bytes are in
  kMissing,  // there is no such recorded run (the server has none, the address names none)
  kFailed,   // the bytes could not be fetched
};

enum class WatchEnd : std::uint8_t {
  kWatched,     // the run played to its clear
  kMissing,     // no such run
  kFailed,      // it could not be fetched
  kDamaged,     // its bytes are not a proof
  kNotCleared,  // a well-formed proof whose buttons do not clear its stage on its frame
};

class WatchSource {
 public:
  virtual ~WatchSource() = default;
  // Asked once a frame until it is no longer kWaiting; never blocks. kReady: the bytes copied
  // into out, at most capacity of them, and *count set to the whole proof's length (more than
  // capacity for a proof too long to be one).
  virtual WatchFetch FetchProof(std::uint8_t* out, std::size_t capacity, std::size_t* count) = 0;
  // Once, when the watch is over: a sentence for the player.
  virtual void ShowWatchEnded(WatchEnd end, const char* text) = 0;
};
