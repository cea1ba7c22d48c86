// web_server_test.cpp -- the web side under hostile and idle clients, and what /metrics and /healthz say.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "http_client.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "server/web/web_assets.h"
#include "server_process.h"
#include "working_dir.h"

namespace {

// Every test client comes from 127.0.0.1, so the per-address limits stay off.
std::vector<std::string> WithWebSide() {
  // Port 0 has the system pick a free port, so test runs cannot collide on a fixed one. The tests
  // learn the chosen port from server_.httpPort().
  std::vector<std::string> options = kNoAddressLimits;
  options.insert(options.end(), {"--http", "127.0.0.1:0"});
  return options;
}

// Shorter than the 10 s idle close, so a case given this wait cannot pass by simply being timed
// out by the server.
constexpr int kHostileWaitMs = 3000;
// The web side closes a connection silent for 10 s; a request it waits on must end by then.
constexpr int kIdleCloseWaitMs = 12500;
// In kB, the unit ResidentKb returns: 65536 kB is 64 MiB.
constexpr long kMostGrowthKb = 64 * 1024;  // what the hostile table may add to the server's memory
constexpr int kIdleClients = 40;           // more than the web side lets one address hold

// Returns -1 when the process has no status file or the file has no such line. The caller has to
// rule that out before using the value as a baseline.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmRSS:"; atol then passes over the blanks and stops at the unit, so "VmRSS:
    // 5120 kB" gives 5120.
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Used to push requests past size limits: "offset=1&" is 9 bytes, so 7300 of them make 65,700,
// just over 64 KiB, and 4000 filler headers of 20 bytes make 80,000.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Connects and sends nothing. The caller owns the returned descriptor and must close it; -1 means
// no connection. A successful connect only shows that the kernel completed the handshake, not that
// the server has agreed to serve this client.
int OpenIdleClient(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Each test gets its own folder, database and server process, so player ids start at 1 and metrics
// at zero. The exact numbers expected below depend on that.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(cwd_.Enter(dir_.path()));
    std::string why;
    ASSERT_TRUE(server_.Start("sqlite:" + dir_.path() + "/scores.db", dir_.path() + "/server.log", &why,
                              WithWebSide()))
        << why;
    // The game port is known only once Start has succeeded, so the client is pointed at it last.
    SetScoreServerEndpoint("127.0.0.1", server_.port());
  }

  // Runs even when an ASSERT in SetUp fails. The endpoint is global to the test program, so it is
  // reset before its server goes away. Stop is checked with EXPECT so that a bad exit code still
  // lets Leave restore the working folder for the next test.
  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    EXPECT_EQ(server_.Stop(), 0);
    ASSERT_TRUE(cwd_.Leave());
  }

  // The client takes its input from globals and leaves the reply in globals too. Every input is
  // set on each call, because g_userId, for one, may hold what the last reply put there. Arguments
  // are narrowed to 16 bits.
  static void Exchange(int kind, std::uint16_t id, int cleared, int time, int next) {
    g_userId = id;
    g_clearedStage = static_cast<std::int16_t>(cleared);
    g_clearTime = static_cast<std::uint16_t>(time);
    g_nextStage = static_cast<std::int16_t>(next);
    g_requestKind = static_cast<std::int16_t>(kind);
    ExchangeWithScoreServer();
  }

  // Declared first so that it is destroyed last, after the server that keeps its database and log
  // in this folder.
  ScratchDir dir_;
  ServerProcess server_;
  CWorkingDir cwd_;
};

TEST_F(WebServerTest, HostileRequestsGetAnAnswerOrAClose) {
  // Status 0: the server may close without a status line. A request it cannot finish reading
  // must still end, by the idle close at the latest.
  const struct {
    const char* name;
    std::string request;
    std::vector<int> allowed;
    // Rows that leave this out get the short wait. Only the binary noise row overrides it, since
    // the server may go on waiting for the rest of that request until the idle close.
    int waitMs = kHostileWaitMs;
  } cases[] = {
      {"path of 64 KiB", "GET /" + std::string(65536, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", {414, 0}},
      {"query of 64 KiB", "GET /api/stages/3?" + Repeat("offset=1&", 7300) + " HTTP/1.1\r\nHost: x\r\n\r\n", {414, 0}},
      {"4000 headers", "GET / HTTP/1.1\r\nHost: x\r\n" + Repeat("X-Filler: aaaaaaaa\r\n", 4000) + "\r\n", {431, 400, 0}},
      {"bad escape in the path", "GET /stages/%zz HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"lone percent", "GET /players/% HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped NUL", "GET /api/players/1%00 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped NUL after an asset", "GET /static/leaderboard.css%00.html HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped NUL in a parameter", "GET /api/stages/3?limit=5%00 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped CR LF in a parameter", "GET /api/stages/3?x=a%0d%0aSet-Cookie:%20y HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped DEL in a parameter name", "GET /api/stages/3?%7F=1 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped control in upper case", "GET /api/stages/3?note%1F=1 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"raw control byte in the path", "GET /healthz\x01 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"raw tab in the path", "GET /healthz\t HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"raw DEL in a parameter", "GET /api/stages/3?limit=5\x7f HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"escaped slash", "GET /api/players/1%2F2 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"bad bytes in a parameter", "GET /api/stages/3?limit=%ff%fe HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"markup in the path", "GET /players/%3Cscript%3Ealert(1)%3C/script%3E HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
      {"climbing out of /static", "GET /static/../../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", {404, 400}},
      {"absolute URI", "GET http://127.0.0.1/nowhere HTTP/1.1\r\nHost: x\r\n\r\n", {404, 400}},
      {"header without a colon", "GET / HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n", {400, 0}},
      {"two lengths", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", {400}},
      {"two equal lengths", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\ncontent-length: 0\r\n\r\n", {400}},
      {"length and chunked", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       {400}},
      {"chunked twice", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       {400}},
      {"space before a length's colon", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length : 5\r\n\r\nhello", {400}},
      {"a huge body announced", "POST /api/stages HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", {405, 413, 0}},
      {"bad chunk", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {405, 400, 0}},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {400, 405, 505, 0}},
      {"unknown version", "GET / HTTP/9.9\r\nHost: x\r\n\r\n", {505, 400, 0}},
      {"binary noise", std::string("\x00\x01\x02\xff\xfe\r\n\r\n", 9), {400, 0}, kIdleCloseWaitMs},
      {"no Host on HTTP/1.1", "GET /healthz HTTP/1.1\r\n\r\n", {400, 200}},
  };
  // Taken once before the table, so the limit at the end covers the growth of all the cases
  // together, not of each one.
  const long before = ResidentKb(server_.pid());
  ASSERT_GT(before, 0);
  for (const auto& c : cases) {
    const HttpReply reply = HttpExchange(server_.httpPort(), c.request, c.waitMs);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), reply.status), c.allowed.end())
        << c.name << ": status " << reply.status << "\n" << reply.headers;
    // Status 0 is also what a plain timeout would look like, so a 0 in the allowed list is not
    // enough: the server must have closed the connection as well.
    EXPECT_TRUE(reply.status != 0 || reply.closedByServer) << c.name << ": neither an answer nor a close";
    // Matters most for the markup row, whose escapes decode to a script tag: an error page may not
    // echo it unescaped.
    EXPECT_EQ(reply.body.find("<script>"), std::string::npos) << c.name;
  }
  // The same process must still answer normally after the whole table.
  EXPECT_EQ(HttpGet(server_.httpPort(), "/healthz").status, 200);
  EXPECT_LT(ResidentKb(server_.pid()) - before, kMostGrowthKb);
}

TEST_F(WebServerTest, ARequestWhoseBodyEndIsInDoubtIsTheLastOneItsConnectionCarries) {
  // Each carries a second request where a proxy would read the first one's body; answering that
  // second request is what smuggling through the web side looks like. The clean case shows that
  // a second request on the connection would be seen.
  const std::string second = "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // The second request is 53 bytes long. A proxy that believes this length forwards all 53 as the
  // body of the first request, while a server that takes the body as empty would read them as a
  // new request.
  const std::string length = std::to_string(second.size());
  const struct {
    const char* name;
    std::string head;
    std::vector<int> statuses;
  } cases[] = {
      {"clean, kept alive", "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", {200, 200}},
      {"no length, then a length", "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " + length +
                                       "\r\n\r\n",
       {400}},
      {"a length and chunked", "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: " +
                                   length + "\r\n\r\n",
       {400}},
      {"a length padded before its colon", "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length : " + length + "\r\n\r\n",
       {400}},
      {"an escaped NUL", "GET /healthz%00 HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
  };
  for (const auto& c : cases) {
    const std::string request = c.head + second;
    const RawOutcome outcome =
        RawExchange(server_.httpPort(), std::vector<std::uint8_t>(request.begin(), request.end()), request.size(),
                    kHostileWaitMs);
    const std::string reply(outcome.reply.begin(), outcome.reply.end());
    std::vector<int> statuses;
    // Collects the status of every answer in the byte stream, in order. The 9 is the length of
    // "HTTP/1.1 ", so "HTTP/1.1 200 OK" adds 200. The search runs through bodies too, so no body
    // may contain that text.
    for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) {
      statuses.push_back(std::atoi(reply.c_str() + at + 9));
    }
    // The whole list is compared, so a 400 followed by an answer to the second request fails.
    EXPECT_EQ(statuses, c.statuses) << c.name << "\n" << reply;
    // The clean row closes as well, because its second request asks for Connection: close.
    EXPECT_TRUE(outcome.closedByServer) << c.name;
  }
}

TEST_F(WebServerTest, IdleWebClientsNeitherStopTheGameNorKeepTheWebSideAfterTheyGo) {
  std::vector<int> idle;
  for (int i = 0; i < kIdleClients; ++i) {
    const int fd = OpenIdleClient(server_.httpPort());
    if (fd >= 0) idle.push_back(fd);
  }
  // The game's exchange does not wait for the web side.
  Exchange(0, 0, 0, 0, 0);
  // Exchange set the id to 0, so the 1 must have come from the server: the first player in a fresh
  // database.
  EXPECT_EQ(g_userId, 1);
  // Exchange does not set this global, so a value no reply is expected to give shows that the 1
  // below was really received.
  g_serverNumber = -7;
  Exchange(1, 1, 2, 300, 3);
  EXPECT_EQ(g_serverNumber, 1);
  // One address holds at most its share of the web side; once its sockets are gone, it is served again.
  EXPECT_EQ(HttpGet(server_.httpPort(), "/api/players/1").status, 0);
  for (int fd : idle) close(fd);
  int status = 0;
  // Well under the 10 s idle close, so the server has to notice that the sockets are gone rather
  // than wait for them to time out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (status != 200 && std::chrono::steady_clock::now() < until) {
    status = HttpGet(server_.httpPort(), "/api/players/1").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

// What a browser is told it may keep: the assets under their hashed names for good, under their
// plain names only until their next use, the pages never.
TEST_F(WebServerTest, AssetsUnderHashedNamesAreKeptForGoodAndTheRestAskedForAgain) {
  // The 17 is the length of the searched text with its leading CR LF. The line's end is looked for
  // from at + 2, past that CR LF, which would otherwise be found again and break the length.
  const auto cacheControl = [](const HttpReply& reply) {
    const std::size_t at = reply.headers.find("\r\nCache-Control: ");
    return at == std::string::npos ? std::string("(none)")
                                   : reply.headers.substr(at + 17, reply.headers.find("\r\n", at + 2) - at - 17);
  };
  const HttpReply page = HttpGet(server_.httpPort(), "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(cacheControl(page), "no-store");
  const std::string hashed(WebAssetPath("leaderboard.css"));
  // An ASSERT, as the checks below fetch this path and mean little if the page links to another
  // one.
  ASSERT_NE(page.body.find("href=\"" + hashed + "\""), std::string::npos) << page.body;

  const HttpReply kept = HttpGet(server_.httpPort(), hashed);
  EXPECT_EQ(kept.status, 200) << hashed;
  // 31536000 seconds is 365 days.
  EXPECT_EQ(cacheControl(kept), "public, max-age=31536000, immutable");
  EXPECT_NE(kept.headers.find("\r\nContent-Type: text/css; charset=utf-8\r\n"), std::string::npos) << kept.headers;

  const HttpReply plain = HttpGet(server_.httpPort(), "/static/leaderboard.css");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(cacheControl(plain), "no-cache");
  EXPECT_EQ(plain.body, kept.body);

  const HttpReply api = HttpGet(server_.httpPort(), "/api/stages");
  EXPECT_EQ(cacheControl(api), "no-store");
}

TEST_F(WebServerTest, MetricsCountExchangesDropsAndWebRequests) {
  EXPECT_EQ(HttpGet(server_.httpPort(), "/healthz").body, "ok\n");
  Exchange(0, 0, 0, 0, 0);
  Exchange(0, 0, 0, 0, 0);
  // Stage 0 cleared is what makes this count as fresh_start; the three reports after it have a
  // cleared stage and count as clear. Ids 1 and 2 come from the two hellos above.
  Exchange(1, 1, 0, 0, 1);  // the report of a fresh run
  Exchange(1, 1, 4, 700, 5);
  Exchange(1, 2, 4, 600, 5);
  Exchange(1, 2, 5, 900, 6);
  // Counts as malformed only: the exchange and commit totals below stay at 2 + 1 + 3 = 6.
  EXPECT_TRUE(RawExchange(server_.port(), Words({8, 7, 0, -1}), 8, 2000).closedByServer);  // malformed
  EXPECT_EQ(HttpGet(server_.httpPort(), "/").status, 200);
  EXPECT_EQ(HttpGet(server_.httpPort(), "/").status, 200);
  EXPECT_EQ(HttpGet(server_.httpPort(), "/nowhere").status, 404);
  // Counted under the route pattern with N for the number, as unknown paths are counted under
  // "other", so the paths clients ask for do not each add a label.
  EXPECT_EQ(HttpGet(server_.httpPort(), "/api/stages/0").status, 400);

  const HttpReply metrics = HttpGet(server_.httpPort(), "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.headers.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
  const std::string& text = metrics.body;
  // Each text ends in a newline so that the whole value is matched: "2\n" does not accept 20. The
  // exchanges run one after another, each in a batch of its own, which gives 6 batches, a size sum
  // of 6 and 6 commits. The +Inf bucket is cumulative and so holds all 6.
  for (const char* line : {
           "quolva_exchanges_total{kind=\"hello\"} 2\n",
           "quolva_exchanges_total{kind=\"fresh_start\"} 1\n",
           "quolva_exchanges_total{kind=\"clear\"} 3\n",
           "quolva_malformed_requests_total 1\n",
           "quolva_open_connections 0\n",
           "quolva_rolled_back_batches_total 0\n",
           "quolva_http_requests_total{route=\"/\",status=\"200\"} 2\n",
           "quolva_http_requests_total{route=\"other\",status=\"404\"} 1\n",
           "quolva_http_requests_total{route=\"/api/stages/N\",status=\"400\"} 1\n",
           "quolva_http_requests_total{route=\"/healthz\",status=\"200\"} 1\n",
           "# TYPE quolva_commit_seconds histogram\n",
           "quolva_batch_size_bucket{le=\"+Inf\"} 6\n",
           "quolva_batch_size_sum 6\n",
           "quolva_commit_seconds_count 6\n",
           "quolva_commits_total 6\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
  }
}

}  // namespace
