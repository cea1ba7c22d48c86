// bench_web_routes.cpp -- each web route's latency and rate on a small store and on the full one (every id, every stage's best time), on SQLite and PostgreSQL.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_stores.h"
#include "server/protocol/score_server.h"
#include "server/store/open_store.h"
#include "server/web/http_server.h"

namespace {

constexpr int kSmallStore = 256;
constexpr int kFullStore = kHighestUserId;
// The routes every open browser asks for: the front page (polled), a deep page of the last
// stage, and a player's card as page and as JSON.
constexpr const char* kRoutes[] = {"/", "/stages/14?page=500", "/players/", "/api/players/"};
constexpr int kLatencyRequests = 300;
constexpr auto kLatencyLimit = std::chrono::seconds(4);
constexpr int kRateClients = 4;
constexpr auto kRateSpan = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// One GET on a fresh connection, read to the server's close; false when no 200 came back.
bool Fetch(std::uint16_t port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  char buffer[65536];
  bool first = true;
  while (ok) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (first) ok = n > 12 && std::string_view(buffer, 12) == "HTTP/1.1 200";
    first = false;
  }
  close(fd);
  return ok && !first;
}

double PercentileMs(std::vector<std::int64_t>& ns, double p) {
  if (ns.empty()) return 0;
  std::sort(ns.begin(), ns.end());
  return static_cast<double>(ns[static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1))]) / 1e6;
}

// The score server and its web side on one store, as quolva-server runs them.
class CServedWeb {
 public:
  bool Start(const std::string& url, std::string* error) {
    store_ = OpenScoreStore(url, error);
    if (!store_) return false;
    server_ = std::make_unique<CScoreServer>(store_.get());
    ServerConfig config;
    config.port = 0;
    if (!server_->Listen(config, error)) return false;
    loop_ = std::thread([this] { server_->Run(); });
    HttpConfig web;
    web.port = 0;
    return web_.Start(web, [url](std::string* e) { return OpenLeaderboardReader(url, e); }, error);
  }
  ~CServedWeb() {
    web_.Stop();
    if (loop_.joinable()) {
      server_->Stop();
      loop_.join();
    }
  }
  std::uint16_t port() const { return web_.BoundPort(); }

 private:
  std::unique_ptr<CScoreStore> store_;
  std::unique_ptr<CScoreServer> server_;
  std::thread loop_;
  CHttpServer web_;
};

// One route: p50/p99 of requests one after another, then the rate of kRateClients asking at once.
void BM_WebRoute(benchmark::State& state) {
  const auto kind = static_cast<BenchStoreKind>(state.range(0));
  const int players = static_cast<int>(state.range(1));
  std::string target = kRoutes[state.range(2)];
  if (target.size() > 1 && target.back() == '/') target += std::to_string(players * 5 / 8);
  state.SetLabel(std::string(BenchStoreName(kind)) + (players == kFullStore ? " full " : " small ") + target);
  std::string error;
  const std::string url = SeededBenchStore(kind, players, &error);
  CServedWeb served;
  if (url.empty() || !served.Start(url, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Fetch(served.port(), target);  // caches warm
  for (auto _ : state) {
    std::vector<std::int64_t> latencyNs;
    std::int64_t failed = 0;
    const auto until = Clock::now() + kLatencyLimit;
    for (int i = 0; i < kLatencyRequests && Clock::now() < until; ++i) {
      const auto start = Clock::now();
      if (!Fetch(served.port(), target)) ++failed;
      latencyNs.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
    std::atomic<std::int64_t> answered{0};
    std::vector<std::thread> clients;
    const auto rateStart = Clock::now();
    for (int c = 0; c < kRateClients; ++c) {
      clients.emplace_back([&] {
        while (Clock::now() - rateStart < kRateSpan) {
          if (Fetch(served.port(), target)) {
            answered.fetch_add(1);
          } else {
            ++failed;  // read after the join
          }
        }
      });
    }
    for (std::thread& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - rateStart).count();
    state.counters["p50_ms"] = PercentileMs(latencyNs, 0.50);
    state.counters["p99_ms"] = PercentileMs(latencyNs, 0.99);
    state.counters["req_per_s"] = static_cast<double>(answered.load()) / seconds;
    state.counters["failed"] = static_cast<double>(failed);
  }
}

}  // namespace

BENCHMARK(BM_WebRoute)
    ->ArgNames({"store", "players", "route"})
    ->ArgsProduct({{kBenchSqlite, kBenchPostgres}, {kSmallStore, kFullStore}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
