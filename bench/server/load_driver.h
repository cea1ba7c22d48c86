// load_driver.h -- loopback clients for the score server benchmarks: many at once, one in a loop, and a bare server to compare with.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

std::int64_t NowNs();
void PutWords(std::uint8_t* out, std::initializer_list<int> words);

struct LoadResult {
  double seconds = 0;
  std::int64_t answered = 0;
  std::int64_t closedWithoutReply = 0;  // the server's answer when every id is taken
  std::int64_t failed = 0;
  std::vector<std::int64_t> latencyNs;  // of every answered exchange, and of closes when timed
};

// Writes request number n into out (16 bytes at most) and returns its length.
using RequestWriter = std::function<int(std::int64_t n, std::uint8_t* out)>;

// A new player's hello: the path that registers.
int HelloRequest(std::int64_t n, std::uint8_t* out);

// Clears by players 1..players in turn, over stages 1-13: the path that writes and syncs.
RequestWriter StoredClearRequests(int players);

// One thread, `clients` exchanges in flight at all times, each a fresh connection as the game
// makes it, `total` in all, and never longer than a minute. With timeCloses, a close without a
// reply counts as the server's answer and its latency is kept too.
LoadResult DriveLoad(std::uint16_t port, int clients, std::int64_t total, const RequestWriter& request,
                     bool timeCloses = false);

// One exchange on a blocking socket: the latency in ns of a whole reply, or -1.
std::int64_t TimedExchange(std::uint16_t port, const std::uint8_t* request, int length, int timeoutMs);

// The p-th latency in microseconds; sorts the list.
double PercentileUs(std::vector<std::int64_t>& latencyNs, double p);

// exchanges_per_s, p50_us, p99_us and unanswered.
void ReportLoad(benchmark::State& state, LoadResult& load);

// The limit for one connection per exchange: accept, read the request, write a fixed reply, close.
class CBareLoop {
 public:
  CBareLoop();
  ~CBareLoop();
  CBareLoop(const CBareLoop&) = delete;
  CBareLoop& operator=(const CBareLoop&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
