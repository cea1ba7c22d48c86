// bench_idle_flood.cpp -- how long a player waits while thousands of idle connections press on the server.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "server/core/socket_io.h"
#include "sqlite_bench_server.h"

namespace {

constexpr int kIdleConnections = 6000;
constexpr int kGoodExchanges = 200;
constexpr std::int64_t kGoodRunLimitMs = 40000;
constexpr int kGoodReplyWaitMs = 5000;
// The flood's own bound: it stops when the player is done, or after this many reconnects.
constexpr std::int64_t kMostReconnects = 20000000;
constexpr std::uint32_t kGoodAddress = 0x7F000003;    // 127.0.0.3
constexpr std::uint32_t kFloodAddresses = 0x7F010000;  // 127.1.0.0 and on

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A non-blocking connect from one loopback address; the port is chosen at connect, so one address
// can hold more connections than there are ephemeral ports for a bind alone.
int ConnectFrom(std::uint32_t from, std::uint16_t port, bool blocking) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Holds `count` connections that never send a byte, spread over `addresses` loopback addresses,
// and opens a new one for each the server closes: a steady idle flood.
class CIdleFlood {
 public:
  CIdleFlood(std::uint16_t port, int count, int addresses)
      : port_(port), fds_(static_cast<std::size_t>(count), -1), addresses_(addresses) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }
  ~CIdleFlood() {
    stop_.store(true);
    thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
    close(epoll_);
  }
  // True once every connection has been started at least once.
  bool WaitUntilFull(std::int64_t limitMs) {
    const std::int64_t until = NowNs() + limitMs * 1000000;
    while (!full_.load() && NowNs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return full_.load();
  }
  std::int64_t reconnects() const { return reconnects_.load(); }

 private:
  bool Open(std::size_t index) {
    const auto from = kFloodAddresses + static_cast<std::uint32_t>(index % static_cast<std::size_t>(addresses_));
    const int fd = ConnectFrom(from, port_, false);
    fds_[index] = fd;
    if (fd < 0) return false;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = index;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    return true;
  }

  void Run() {
    std::size_t started = 0;
    epoll_event events[256];
    std::int64_t reconnects = 0;
    while (!stop_.load() && reconnects < kMostReconnects) {
      // Opening goes on in steps so that closes are seen while the flood builds up.
      for (int i = 0; i < 256 && started < fds_.size(); ++i) Open(started++);
      if (started == fds_.size()) full_.store(true);
      const int ready = epoll_wait(epoll_, events, 256, 10);
      for (int e = 0; e < ready; ++e) {
        const std::size_t index = events[e].data.u64;
        close(fds_[index]);
        Open(index);
        ++reconnects;
      }
      // Connections that could not even be opened are tried again.
      for (std::size_t i = 0; i < started; ++i) {
        if (fds_[i] < 0) Open(i);
      }
      reconnects_.store(reconnects);
    }
  }

  std::uint16_t port_;
  std::vector<int> fds_;
  int addresses_;
  int epoll_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> full_{false};
  std::atomic<std::int64_t> reconnects_{0};
  std::thread thread_;
};

// One exchange as the game makes it: connect, send the start-of-run report, read the reply.
// Its time in ns, or -1 when no reply came.
std::int64_t GoodExchange(std::uint16_t port) {
  const std::int64_t start = NowNs();
  const int fd = ConnectFrom(kGoodAddress, port, true);
  if (fd < 0) return -1;
  const std::uint8_t request[14] = {14, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF};
  std::int64_t took = -1;
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request)) {
    std::uint8_t reply[16];
    std::size_t got = 0;
    const std::int64_t until = start + std::int64_t{kGoodReplyWaitMs} * 1000000;
    while (got < 10) {
      const std::int64_t left = (until - NowNs()) / 1000000;
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == 10) took = NowNs() - start;
  }
  close(fd);
  return took;
}

// A player's exchanges, one after another, while the flood holds `addresses` loopback addresses.
// The second argument is the server's connection places: 4096, or what an open-file limit of 256 leaves.
void BM_PlayerDuringIdleFlood(benchmark::State& state) {
  const int addresses = static_cast<int>(state.range(0));
  if (RaiseOpenFileLimit(kIdleConnections + kMaxConnections + 512) < kIdleConnections + kMaxConnections + 256) {
    state.SkipWithError("the open-file limit is too low: ulimit -n 12000");
    return;
  }
  ServerConfig config;
  config.port = 0;
  config.maxConnections = static_cast<int>(state.range(1));
  CSqliteBenchServer server;
  std::string error;
  if (!server.Start("flood", config, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    CIdleFlood flood(server.port(), kIdleConnections, addresses);
    if (!flood.WaitUntilFull(20000)) state.SkipWithError("the flood did not build up");
    std::vector<std::int64_t> latencies;
    int unanswered = 0;
    const std::int64_t until = NowNs() + kGoodRunLimitMs * 1000000;
    for (int i = 0; i < kGoodExchanges && NowNs() < until; ++i) {
      const std::int64_t took = GoodExchange(server.port());
      if (took < 0) {
        ++unanswered;
      } else {
        latencies.push_back(took);
      }
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentileMs = [&](double p) {
      if (latencies.empty()) return 0.0;
      return static_cast<double>(latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))]) / 1e6;
    };
    state.counters["p50_ms"] = percentileMs(0.50);
    state.counters["p99_ms"] = percentileMs(0.99);
    state.counters["max_ms"] = percentileMs(1.0);
    state.counters["exchanges"] = static_cast<double>(latencies.size());
    state.counters["unanswered"] = unanswered;
    state.counters["flood_reconnects"] = static_cast<double>(flood.reconnects());
  }
}

}  // namespace

BENCHMARK(BM_PlayerDuringIdleFlood)
    ->ArgNames({"flood_addresses", "places"})
    ->Args({1, kMaxConnections})
    ->Args({200, kMaxConnections})
    ->Args({1, 192})
    ->Args({200, 192})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
