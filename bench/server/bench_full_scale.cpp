// bench_full_scale.cpp -- the score server with the whole id space in use, on SQLite and PostgreSQL: registration as ids fill up, clears against 65,535 players' best times, memory and start-up.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_stores.h"
#include "load_driver.h"
#include "postgres_cluster.h"
#include "server/protocol/score_server.h"
#include "server/store/open_store.h"
#include "server/store/score_store.h"
#include "server_process.h"
#include "store_seed.h"

namespace {

constexpr int kClients = 64;
constexpr std::int64_t kHellos = 5000;  // fits in the 5,535 ids left above 60,000
// Fewer on PostgreSQL, whose exchanges cost several round trips each.
constexpr std::int64_t kClears[] = {20000, 5000};
constexpr int kPlayerPauseMs = 2;
constexpr int kPlayerTimeoutMs = 2000;

// The full store of the benchmark's kind (its first argument), named in its label; empty, with the
// benchmark skipped, when it cannot be made.
std::string FullStoreFor(benchmark::State& state) {
  const auto kind = static_cast<BenchStoreKind>(state.range(0));
  state.SetLabel(BenchStoreName(kind));
  std::string error;
  std::string url = SeededBenchStore(kind, kHighestUserId, &error);
  if (url.empty()) state.SkipWithError(error.c_str());
  return url;
}

// A clear by a random player on a random stage: mostly a little slower than the player's best,
// now and then a new best.
int FullScaleClear(std::int64_t n, std::uint8_t* out) {
  const auto mixed = static_cast<std::uint32_t>(n) * 2654435761U;
  const int id = 1 + static_cast<int>(mixed % kHighestUserId);
  const int stage = 1 + static_cast<int>(n % kStageCount);
  const double factor = 0.97 + 0.5 * static_cast<double>((mixed >> 16) % 1000) / 1000.0;
  int time = static_cast<int>(RealisticBestTime(id, stage) * factor);
  if (time > kLongestClearTime) time = kLongestClearTime;
  PutWords(out, {14, 1, id, stage, time, stage % kStageCount + 1, -1});
  return 14;
}

int NewPlayerHello(std::int64_t, std::uint8_t* out) {
  PutWords(out, {8, 0, 0, -1});
  return 8;
}

// The server on the store at url, on a thread of its own, for as long as it lives.
class CServedStore {
 public:
  bool Start(const std::string& url, std::string* error) {
    store_ = OpenScoreStore(url, error);
    if (!store_) return false;
    server_ = std::make_unique<CScoreServer>(store_.get());
    ServerConfig config;
    config.port = 0;
    // Every client here is 127.0.0.1: the per-address limits would measure themselves, not the store.
    config.newIdsPerMinute = 0;
    config.connectionsPerAddress = 0;
    if (!server_->Listen(config, error)) return false;
    loop_ = std::thread([this] { server_->Run(); });
    return true;
  }
  ~CServedStore() {
    if (loop_.joinable()) {
      server_->Stop();
      loop_.join();
    }
  }
  std::uint16_t port() const { return server_->BoundPort(); }

 private:
  std::unique_ptr<CScoreStore> store_;
  std::unique_ptr<CScoreServer> server_;
  std::thread loop_;
};

// 64 new players registering at once with `held` ids already taken, while one registered player
// keeps clearing stages one exchange after another.
void BM_RegisterWhilePlaying(benchmark::State& state) {
  const auto kind = static_cast<BenchStoreKind>(state.range(0));
  const int held = static_cast<int>(state.range(1));
  state.SetLabel(BenchStoreName(kind));
  const std::string url = BenchStoreUrl(kind, "registration");
  std::string error;
  if (url.empty()) {
    state.SkipWithError("PostgreSQL is not installed");
    return;
  }
  if (!SeedStore(url, held, false, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CServedStore served;
  if (!served.Start(url, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int playerId = 1;
  if (held == 0) {
    std::uint8_t hello[8];
    NewPlayerHello(0, hello);
    TimedExchange(served.port(), hello, 8, kPlayerTimeoutMs);  // takes id 1
  }
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::int64_t> played;
    std::int64_t lost = 0;
    std::thread player([&] {
      for (int n = 0; !stop.load(); ++n) {
        std::uint8_t clear[14];
        const int stage = 1 + n % kStageCount;
        PutWords(clear, {14, 1, playerId, stage, 400 + n % 3000, stage % kStageCount + 1, -1});
        const std::int64_t latency = TimedExchange(served.port(), clear, 14, kPlayerTimeoutMs);
        if (latency < 0) {
          ++lost;
        } else {
          played.push_back(latency);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayerPauseMs));
      }
    });
    LoadResult hellos = DriveLoad(served.port(), kClients, kHellos, NewPlayerHello, true);
    stop.store(true);
    player.join();
    state.counters["reg_p50_us"] = PercentileUs(hellos.latencyNs, 0.50);
    state.counters["reg_p99_us"] = PercentileUs(hellos.latencyNs, 0.99);
    state.counters["registered_per_s"] = static_cast<double>(hellos.answered) / hellos.seconds;
    state.counters["no_reply"] = static_cast<double>(hellos.closedWithoutReply);
    state.counters["failed"] = static_cast<double>(hellos.failed);
    state.counters["player_p50_us"] = PercentileUs(played, 0.50);
    state.counters["player_p99_us"] = PercentileUs(played, 0.99);
    state.counters["player_lost"] = static_cast<double>(lost);
  }
}

// Clears against every player's best times, beside the bare loop in the same run.
void BM_ClearsAtFullScale(benchmark::State& state) {
  const auto kind = static_cast<BenchStoreKind>(state.range(0));
  const std::string url = FullStoreFor(state);
  if (url.empty()) return;
  std::string error;
  CServedStore served;
  if (!served.Start(url, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CBareLoop bare;
  for (auto _ : state) {
    LoadResult bareLoad = DriveLoad(bare.port(), kClients, kClears[kind], FullScaleClear);
    LoadResult load = DriveLoad(served.port(), kClients, kClears[kind], FullScaleClear);
    ReportLoad(state, load);
    const double bareRate = static_cast<double>(bareLoad.answered) / bareLoad.seconds;
    state.counters["bare_per_s"] = bareRate;
    state.counters["bare_p99_us"] = PercentileUs(bareLoad.latencyNs, 0.99);
    state.counters["of_bare"] = static_cast<double>(load.answered) / load.seconds / bareRate;
  }
}

double StatusMb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// The real server process on the full store: from exec to listening, and its memory after a load.
void BM_ServerProcessOnFullStore(benchmark::State& state) {
  const auto kind = static_cast<BenchStoreKind>(state.range(0));
  const std::string url = FullStoreFor(state);
  if (url.empty()) return;
  std::string error;
  static ScratchDir logs;
  for (auto _ : state) {
    ServerProcess server;
    const std::int64_t started = NowNs();
    if (!server.Start(url, logs.path() + "/server.log", &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.counters["start_ms"] = static_cast<double>(NowNs() - started) / 1e6;
    state.counters["rss_at_start_mb"] = StatusMb(server.pid(), "VmRSS");
    LoadResult load = DriveLoad(server.port(), kClients, kClears[kind], FullScaleClear);
    state.counters["unanswered"] = static_cast<double>(load.failed + load.closedWithoutReply);
    state.counters["rss_mb"] = StatusMb(server.pid(), "VmRSS");
    state.counters["peak_rss_mb"] = StatusMb(server.pid(), "VmHWM");
    server.Stop();
  }
}

}  // namespace

BENCHMARK(BM_RegisterWhilePlaying)
    ->ArgNames({"store", "held"})
    ->ArgsProduct({{kBenchSqlite, kBenchPostgres}, {0, 30000, 60000, 65534, 65535}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ClearsAtFullScale)->ArgName("store")->Arg(kBenchSqlite)->Arg(kBenchPostgres)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerProcessOnFullStore)->ArgName("store")->Arg(kBenchSqlite)->Arg(kBenchPostgres)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
