// bench_score_server.cpp -- exchanges per second and latency of the score server beside a bare loopback loop.
#include <benchmark/benchmark.h>

#include <string>

#include "load_driver.h"
#include "sqlite_bench_server.h"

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
  ServerConfig config;
  config.port = 0;
  // Every simulated player comes from 127.0.0.1: measure the exchange, not the per-address limits.
  config.newIdsPerMinute = 0;
  config.connectionsPerAddress = 0;
  CSqliteBenchServer server;
  std::string error;
  if (!server.Start("server", config, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  LoadResult hellos = DriveLoad(server.port(), 16, kPlayers, HelloRequest);
  if (hellos.answered != kPlayers) state.SkipWithError("players were not registered");
  for (auto _ : state) {
    LoadResult load = DriveLoad(server.port(), clients, ExchangesFor(clients), ClearRequest);
    ReportLoad(state, load);
  }
}

}  // namespace

BENCHMARK(BM_BareLoop)->ArgName("clients")->Arg(1)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScoreServer)->ArgName("clients")->Arg(1)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
