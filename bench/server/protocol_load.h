// protocol_load.h -- benchmark helper: many game clients at once against a score server on loopback.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Players the benchmarks register before they time clears.
inline constexpr int kPlayers = 256;

std::int64_t NowNs();
void PutWords(std::uint8_t* out, std::initializer_list<int> words);

// The n-th request of a run written into out; returns its length.
// A stored clear of a registered player: the path that writes and syncs.
int ClearRequest(std::int64_t n, std::uint8_t* out);
int HelloRequest(std::int64_t n, std::uint8_t* out);

struct LoadResult {
  double seconds = 0;
  std::int64_t answered = 0;
  std::int64_t failed = 0;
  std::vector<std::int64_t> latencyNs;
};

// One thread, `clients` exchanges in flight at all times, each a fresh connection as the game makes it.
LoadResult DriveLoad(std::uint16_t port, int clients, std::int64_t total, int (*request)(std::int64_t, std::uint8_t*));
