// bench_web_beside_game.cpp -- the game protocol at 64 clients with and without web clients at 100 requests/s.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "load_driver.h"
#include "server/store/open_store.h"
#include "server/web/http_server.h"
#include "sqlite_bench_server.h"

namespace {

constexpr int kPlayers = 256;
constexpr int kGameClients = 64;
constexpr std::int64_t kExchangesPerRound = 20000;
constexpr int kRounds = 3;  // alone and beside the web, taken in turns so that drift hits both alike
constexpr auto kWebInterval = std::chrono::milliseconds(10);  // 100 requests a second
constexpr const char* kWebTargets[] = {"/", "/api/stages", "/api/stages/3?offset=0&limit=50", "/stages/3",
                                       "/players/17", "/api/players/17"};

const RequestWriter ClearRequest = StoredClearRequests(kPlayers);

// One GET on a fresh connection, read to the server's close; false when no 200 came back.
bool FetchPage(std::uint16_t port, const char* target) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  const std::string request = std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  char buffer[65536];
  std::size_t total = 0;
  bool first = true;
  while (ok) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (first) ok = n > 12 && std::string_view(buffer, 12) == "HTTP/1.1 200";
    first = false;
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return ok && total > 0;
}

struct WebLoad {
  std::vector<std::int64_t> latencyNs;
  std::int64_t failed = 0;
};

// Requests leave on a fixed schedule; a late one is timed from when it should have left, so a
// stalled server shows in the figures instead of slowing the schedule.
void RunWebLoad(std::uint16_t port, const std::atomic<bool>& stop, WebLoad* load) {
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; !stop.load(); ++i) {
    const auto due = start + i * kWebInterval;
    std::this_thread::sleep_until(due);
    if (!FetchPage(port, kWebTargets[i % std::size(kWebTargets)])) ++load->failed;
    load->latencyNs.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - due).count());
  }
}

double Percentile(std::vector<std::int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return static_cast<double>(values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))]);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The real server on SQLite with its web side on: the protocol's rate alone and beside the web
// load, and the pages' latency.
void BM_GameBesideWeb(benchmark::State& state) {
  ServerConfig config;
  config.port = 0;
  config.newIdsPerMinute = 0;  // every benchmark player comes from one address
  config.connectionsPerAddress = 0;
  CSqliteBenchServer server;
  CHttpServer web;
  HttpConfig webConfig;
  webConfig.port = 0;
  std::string error;
  if (!server.Start("web", config, &error) || !web.Start(webConfig, [&server](std::string* e) { return OpenLeaderboardReader(server.url(), e); }, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (DriveLoad(server.port(), 16, kPlayers, HelloRequest).answered != kPlayers) {
    state.SkipWithError("players were not registered");
  }
  DriveLoad(server.port(), kGameClients, kExchangesPerRound, ClearRequest);  // every table filled, caches warm
  for (auto _ : state) {
    std::vector<double> alone, beside;
    WebLoad webLoad;
    std::int64_t unanswered = 0;
    for (int round = 0; round < kRounds; ++round) {
      LoadResult quiet = DriveLoad(server.port(), kGameClients, kExchangesPerRound, ClearRequest);
      alone.push_back(static_cast<double>(quiet.answered) / quiet.seconds);
      std::atomic<bool> stop{false};
      std::thread webThread([&] { RunWebLoad(web.BoundPort(), stop, &webLoad); });
      LoadResult busy = DriveLoad(server.port(), kGameClients, kExchangesPerRound, ClearRequest);
      stop.store(true);
      webThread.join();
      beside.push_back(static_cast<double>(busy.answered) / busy.seconds);
      unanswered += quiet.failed + busy.failed;
    }
    const double aloneRate = Median(alone);
    const double besideRate = Median(beside);
    state.counters["exchanges_per_s_alone"] = aloneRate;
    state.counters["exchanges_per_s_beside_web"] = besideRate;
    state.counters["beside_over_alone"] = besideRate / aloneRate;
    state.counters["web_requests"] = static_cast<double>(webLoad.latencyNs.size());
    state.counters["web_failed"] = static_cast<double>(webLoad.failed);
    state.counters["web_p50_ms"] = Percentile(webLoad.latencyNs, 0.50) / 1e6;
    state.counters["web_p99_ms"] = Percentile(webLoad.latencyNs, 0.99) / 1e6;
    state.counters["unanswered"] = static_cast<double>(unanswered);
  }
  web.Stop();
}

}  // namespace

BENCHMARK(BM_GameBesideWeb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
