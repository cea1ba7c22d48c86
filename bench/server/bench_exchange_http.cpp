// bench_exchange_http.cpp -- the score exchange over HTTP (the browser's game: POST /api/exchange,
// one kept-alive connection a client) beside the same exchanges over the game's TCP protocol, at
// 1 and 64 clients, every clear stored in SQLite before its reply.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "load_driver.h"
#include "server/store/open_store.h"
#include "server/web/http_server.h"
#include "sqlite_bench_server.h"

namespace {

// Times the same stored clears over two transports. Each benchmark starts its own pair of servers
// and registers the players over TCP before any clear is sent. TCP clients then talk to the score
// server directly, while HTTP clients post to the web server, whose handler relays each request
// into that same score server. The HTTP driver hands out request numbers from one shared counter
// and merges its per-thread tallies after the joins.
constexpr int kPlayers = 256;
constexpr std::int64_t kExchanges = 6000;
constexpr int kRelayWaitMs = 2000;

// The HTTP client threads call this one writer concurrently, so it must not depend on
// unsynchronised state.
const RequestWriter ClearRequest = StoredClearRequests(kPlayers);

int ConnectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A failed socket call skips connect and falls through to return its own -1, so callers test one
  // value for either failure.
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One POST on the kept-alive connection and its whole answer; true for a 200 with a reply.
bool PostExchange(int fd, const std::uint8_t* body, int length) {
  // With a two-digit length the head takes 108 bytes, so the driver's bodies of at most 16 bytes
  // fit.
  char request[256];
  const int head = std::snprintf(request, sizeof request,
                                 "POST /api/exchange HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n",
                                 length);
  std::memcpy(request + head, body, static_cast<std::size_t>(length));
  const std::size_t size = static_cast<std::size_t>(head + length);
  // MSG_NOSIGNAL makes a connection closed by the server an ordinary failure here instead of a
  // SIGPIPE that would end the process.
  if (send(fd, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return false;
  char answer[1024];
  std::size_t got = 0;
  for (;;) {
    // A full buffer makes the requested size 0, so recv returns 0 and an overlong answer fails
    // instead of looping.
    const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
    const std::string_view text(answer, got);
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) continue;
    const std::size_t at = text.find("Content-Length: ");
    // Requiring at < end ignores a match inside the body, and it also means a carriage return
    // stops atol, since the buffer has no terminator.
    const long body = at != std::string_view::npos && at < end ? std::atol(answer + at + 16) : 0;
    // With the blank line at offset 120 and a 10-byte body, 134 bytes must arrive. Reading them
    // all leaves the connection ready for the next answer.
    if (got >= end + 4 + static_cast<std::size_t>(body)) return text.starts_with("HTTP/1.1 200") && body > 0;
  }
}

// clients threads, each with its connection kept alive, total exchanges in all.
LoadResult DriveHttpLoad(std::uint16_t port, int clients, std::int64_t total) {
  LoadResult result;
  // Each thread writes only its own slot, so the tallies need no lock.
  std::vector<std::vector<std::int64_t>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::int64_t> answered(static_cast<std::size_t>(clients), 0);
  std::vector<std::int64_t> failed(static_cast<std::size_t>(clients), 0);
  std::atomic<std::int64_t> next{0};
  const std::int64_t start = NowNs();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      int fd = ConnectLoopback(port);
      // A number is claimed once and not retried, so answered plus failed adds up to total.
      for (std::int64_t n = next++; n < total; n = next++) {
        std::uint8_t body[16];
        const int length = ClearRequest(n, body);
        const std::int64_t begun = NowNs();
        if (fd >= 0 && PostExchange(fd, body, length)) {
          latencies[static_cast<std::size_t>(c)].push_back(NowNs() - begun);
          ++answered[static_cast<std::size_t>(c)];
        } else {
          ++failed[static_cast<std::size_t>(c)];
          if (fd >= 0) close(fd);
          // A fresh connection keeps leftovers of a broken answer out of the next one. If
          // connecting fails too, the next number counts as failed and tries again.
          fd = ConnectLoopback(port);
        }
      }
      if (fd >= 0) close(fd);
    });
  }
  for (std::thread& t : threads) t.join();
  result.seconds = static_cast<double>(NowNs() - start) / 1e9;
  for (int c = 0; c < clients; ++c) {
    result.answered += answered[static_cast<std::size_t>(c)];
    result.failed += failed[static_cast<std::size_t>(c)];
    result.latencyNs.insert(result.latencyNs.end(), latencies[static_cast<std::size_t>(c)].begin(),
                            latencies[static_cast<std::size_t>(c)].end());
  }
  return result;
}

// The real server on SQLite with its web side relaying into it, its players registered.
struct Servers {
  // Declared before web so that it is destroyed after it: the relay handler keeps a bare pointer
  // to this server's loop.
  CSqliteBenchServer server;
  CHttpServer web;
  bool Start(std::string* error) {
    ServerConfig config;
    config.port = 0;
    config.newIdsPerMinute = 0;  // every benchmark player comes from one address
    config.connectionsPerAddress = 0;
    HttpConfig webConfig;
    webConfig.port = 0;
    webConfig.connectionsPerAddress = 128;  // every client here comes from one address too
    webConfig.maxConnections = 256;
    if (!server.Start("exchange-http", config, error)) return false;
    CScoreServer* loop = server.server();
    web.SetScoreExchange([loop](const ScoreRequest& request, const sockaddr_storage& peer,
                                std::uint8_t (&reply)[kLongestReply]) {
      int length = 0;
      // Folds the success flag and the length into one value, with -1 for a failed relay.
      return loop->RelayExchange(request, peer, kRelayWaitMs, reply, &length) ? length : -1;
    });
    const std::string url = server.url();
    if (!web.Start(webConfig, [url](std::string* e) { return OpenLeaderboardReader(url, e); }, error)) return false;
    if (DriveLoad(server.port(), 16, kPlayers, HelloRequest).answered != kPlayers) {
      *error = "players were not registered";
      return false;
    }
    return true;
  }
};

void BM_ExchangeOverTcp(benchmark::State& state) {
  Servers servers;
  std::string error;
  if (!servers.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    LoadResult load = DriveLoad(servers.server.port(), static_cast<int>(state.range(0)), kExchanges, ClearRequest);
    ReportLoad(state, load);
  }
  servers.web.Stop();
}

void BM_ExchangeOverHttp(benchmark::State& state) {
  Servers servers;
  std::string error;
  if (!servers.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    LoadResult load = DriveHttpLoad(servers.web.BoundPort(), static_cast<int>(state.range(0)), kExchanges);
    ReportLoad(state, load);
  }
  servers.web.Stop();
}

}  // namespace

BENCHMARK(BM_ExchangeOverTcp)->ArgName("clients")->Arg(1)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is already 6000 exchanges, about 94 a client at 64 clients. Real time is used
// because the work runs on other threads.
BENCHMARK(BM_ExchangeOverHttp)->ArgName("clients")->Arg(1)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
