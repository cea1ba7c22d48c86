// bench_score_server.cpp -- exchanges per second and latency of the score server beside a bare loopback loop.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "load_driver.h"
#include "server/score_server.h"
#include "server/score_store.h"

namespace {

constexpr int kPlayers = 256;
constexpr std::int64_t kExchangesPerRun = 20000;
constexpr std::int64_t kExchangesSingleClient = 3000;

const RequestWriter ClearRequest = StoredClearRequests(kPlayers);

std::int64_t ExchangesFor(int clients) { return clients == 1 ? kExchangesSingleClient : kExchangesPerRun; }

// The limit for one connection per exchange: accept, read the request, write a reply, close.
void BM_BareLoop(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  CBareLoop bare;
  if (bare.port() == 0) {
    state.SkipWithError("bare loop did not listen");
    return;
  }
  for (auto _ : state) {
    LoadResult load = DriveLoad(bare.port(), clients, ExchangesFor(clients), ClearRequest);
    ReportLoad(state, load);
  }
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
    ReportLoad(state, load);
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
