// score_exchange_bench.cpp -- how long a score exchange holds the game up, in its main cases.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "net/player_settings.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "support/fake_score_server.h"
#include "support/scratch_dir.h"

namespace {

// A stage clear answered at once by a server on loopback.
void BM_ResultExchangeOnLoopback(benchmark::State& state) {
  FakeScoreServer server;
  server.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00});
  SetScoreServerEndpoint("127.0.0.1", server.Port());
  g_requestKind = 1;
  for (auto _ : state) ExchangeWithScoreServer();
  SetScoreServerEndpoint(nullptr, 0);
}
BENCHMARK(BM_ResultExchangeOnLoopback)->Unit(benchmark::kMicrosecond);

// Nobody listens: the connection is refused at once.
void BM_ExchangeWithClosedPort(benchmark::State& state) {
  SetScoreServerEndpoint("127.0.0.1", RefusingLoopbackPort());
  g_requestKind = 1;
  for (auto _ : state) ExchangeWithScoreServer();
  SetScoreServerEndpoint(nullptr, 0);
}
BENCHMARK(BM_ExchangeWithClosedPort)->Unit(benchmark::kMicrosecond);

// A server that takes the request and never answers: the exchange bound is the whole cost.
void BM_ExchangeWithSilentServer(benchmark::State& state) {
  FakeScoreServer server;
  server.SetBehaviour(FakeScoreServer::Behaviour::kHoldSilent);
  SetScoreServerEndpoint("127.0.0.1", server.Port());
  g_requestKind = 1;
  for (auto _ : state) ExchangeWithScoreServer();
  SetScoreServerEndpoint(nullptr, 0);
}
BENCHMARK(BM_ExchangeWithSilentServer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeping a new id: read, rewrite through a temporary file, flush to disk, rename.
void BM_StorePlayerId(benchmark::State& state) {
  const ScratchWorkingDir scratch("net-bench");
  if (!scratch.Ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::uint16_t id = 0;
  for (auto _ : state) benchmark::DoNotOptimize(StorePlayerId(++id));
}
BENCHMARK(BM_StorePlayerId)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
