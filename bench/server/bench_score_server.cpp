// bench_score_server.cpp -- exchanges per second and latency of the score server beside a bare loopback loop.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/score_server.h"
#include "server/score_store.h"
#include "server/socket_io.h"

namespace {

constexpr int kPlayers = 256;
constexpr std::int64_t kExchangesPerRun = 20000;
constexpr std::int64_t kExchangesSingleClient = 3000;

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PutWords(std::uint8_t* out, std::initializer_list<int> words) {
  for (int w : words) {
    *out++ = static_cast<std::uint8_t>(w & 0xFF);
    *out++ = static_cast<std::uint8_t>((w >> 8) & 0xFF);
  }
}

// A stored clear of a registered player: the path that writes and syncs.
int ClearRequest(std::int64_t n, std::uint8_t* out) {
  const int stage = 1 + static_cast<int>(n % 13);
  PutWords(out, {14, 1, 1 + static_cast<int>(n % kPlayers), stage, static_cast<int>(n % 60000), stage + 1, -1});
  return 14;
}

int HelloRequest(std::int64_t, std::uint8_t* out) {
  PutWords(out, {8, 0, 0, -1});
  return 8;
}

struct LoadResult {
  double seconds = 0;
  std::int64_t answered = 0;
  std::int64_t failed = 0;
  std::vector<std::int64_t> latencyNs;
};

// One thread, `clients` exchanges in flight at all times, each a fresh connection as the game makes it.
LoadResult DriveLoad(std::uint16_t port, int clients, std::int64_t total, int (*request)(std::int64_t, std::uint8_t*)) {
  struct Slot {
    int fd = -1;
    std::int64_t started = 0;
    int length = 0;
    int got = 0;
    std::uint8_t out[16];
    std::uint8_t in[16];
  };
  LoadResult result;
  result.latencyNs.reserve(static_cast<std::size_t>(total));
  std::vector<Slot> slots(static_cast<std::size_t>(clients));
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::int64_t begun = 0;
  auto begin = [&](int index) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    s = Slot{};
    s.length = request(begun++, s.out);
    s.started = NowNs();
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<std::uint32_t>(index);
    epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &event);
  };
  std::int64_t done = 0;
  auto finish = [&](int index, bool answered) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    close(s.fd);
    s.fd = -1;
    if (answered) {
      ++result.answered;
      result.latencyNs.push_back(NowNs() - s.started);
    } else {
      ++result.failed;
    }
    ++done;
    if (begun < total) begin(index);
  };
  const std::int64_t start = NowNs();
  for (int i = 0; i < clients && begun < total; ++i) begin(i);
  epoll_event events[512];
  while (done < total) {
    const int ready = epoll_wait(epoll, events, 512, 5000);
    if (ready <= 0) break;
    for (int e = 0; e < ready; ++e) {
      const int index = static_cast<int>(events[e].data.u32);
      Slot& s = slots[static_cast<std::size_t>(index)];
      if (s.fd < 0) continue;
      if (events[e].events & EPOLLOUT) {
        if (send(s.fd, s.out, static_cast<std::size_t>(s.length), MSG_NOSIGNAL) != s.length) {
          finish(index, false);
          continue;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<std::uint32_t>(index);
        epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &event);
      } else {
        const ssize_t n = recv(s.fd, s.in + s.got, sizeof s.in - static_cast<std::size_t>(s.got), 0);
        if (n > 0) {
          s.got += static_cast<int>(n);
          if (s.got >= 2 && s.got == s.in[0]) finish(index, true);
        } else if (n == 0 || errno != EAGAIN) {
          finish(index, false);
        }
      }
    }
  }
  result.seconds = static_cast<double>(NowNs() - start) / 1e9;
  for (Slot& s : slots) {
    if (s.fd >= 0) close(s.fd);
  }
  close(epoll);
  return result;
}

void Report(benchmark::State& state, LoadResult& load) {
  std::sort(load.latencyNs.begin(), load.latencyNs.end());
  auto percentile = [&](double p) {
    if (load.latencyNs.empty()) return 0.0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(load.latencyNs.size() - 1));
    return static_cast<double>(load.latencyNs[at]) / 1000.0;
  };
  state.counters["exchanges_per_s"] = static_cast<double>(load.answered) / load.seconds;
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p99_us"] = percentile(0.99);
  state.counters["unanswered"] = static_cast<double>(load.failed);
}

std::int64_t ExchangesFor(int clients) { return clients == 1 ? kExchangesSingleClient : kExchangesPerRun; }

// The limit for one connection per exchange: accept, read the request, write a reply, close.
void BM_BareLoop(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  std::string error;
  const int listener = OpenListener("127.0.0.1", 0, &error);
  if (listener < 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::uint16_t port = LocalPort(listener);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    std::uint8_t reply[10];
    PutWords(reply, {10, 1, 0, 1, 0});
    while (!stop.load()) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::uint8_t request[16];
      int got = 0;
      while (got < 14) {
        const ssize_t n = read(fd, request + got, sizeof request - static_cast<std::size_t>(got));
        if (n <= 0) break;
        got += static_cast<int>(n);
      }
      if (got == 14 && send(fd, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) {
        std::fputs("bare loop: short write\n", stderr);
      }
      close(fd);
    }
  });
  for (auto _ : state) {
    LoadResult load = DriveLoad(port, clients, ExchangesFor(clients), ClearRequest);
    Report(state, load);
  }
  stop.store(true);
  server.join();
  close(listener);
}

// The real server: every clear stored in SQLite (WAL, synchronous FULL) before its reply.
void BM_ScoreServer(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  char pattern[] = "/var/tmp/quolva-bench-server-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temp dir");
    return;
  }
  const std::string dir = pattern;
  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore("sqlite:" + dir + "/scores.db", &error);
  CScoreServer server(store.get());
  ServerConfig config;
  config.port = 0;
  // Every simulated player comes from 127.0.0.1: measure the exchange, not the per-address limits.
  config.newIdsPerMinute = 0;
  config.connectionsPerAddress = 0;
  if (!store || !server.Listen(config, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread loop([&] { server.Run(); });
  LoadResult hellos = DriveLoad(server.BoundPort(), 16, kPlayers, HelloRequest);
  if (hellos.answered != kPlayers) state.SkipWithError("players were not registered");
  for (auto _ : state) {
    LoadResult load = DriveLoad(server.BoundPort(), clients, ExchangesFor(clients), ClearRequest);
    Report(state, load);
  }
  server.Stop();
  loop.join();
  store.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

BENCHMARK(BM_BareLoop)->ArgName("clients")->Arg(1)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScoreServer)->ArgName("clients")->Arg(1)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
