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
#include "protocol_load.h"

namespace {

constexpr std::int64_t kExchangesPerRun = 20000;
constexpr std::int64_t kExchangesSingleClient = 3000;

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
