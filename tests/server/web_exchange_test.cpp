// web_exchange_test.cpp -- the score exchange over HTTP (POST /api/exchange): the same replies as
// the TCP side, the same refusals, and the same per-address limits, counted by the connecting
// address alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http_client.h"
#include "server_process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kReplyWaitMs = 3000;

std::string Post(const Bytes& body, const std::string& extraHeaders = "",
                 const char* type = "application/octet-stream", const char* method = "POST") {
  std::string request = std::string(method) + " /api/exchange HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (type != nullptr) request += std::string("Content-Type: ") + type + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
             "Connection: close\r\n\r\n";
  request.append(body.begin(), body.end());
  return request;
}

Bytes BodyOf(const HttpReply& reply) { return Bytes(reply.body.begin(), reply.body.end()); }

class WebExchangeTest : public ::testing::Test {
 protected:
  // A server with its web side; options as ServerProcess takes them.
  void Start(ServerProcess& server, ScratchDir& dir, std::vector<std::string> options = kNoAddressLimits) {
    ASSERT_FALSE(dir.path().empty());
    options.insert(options.end(), {"--http", "127.0.0.1:0"});
    std::string why;
    ASSERT_TRUE(server.Start("sqlite:" + dir.path() + "/scores.db", dir.path() + "/server.log", &why, options))
        << why;
  }

  HttpReply Exchange(const ServerProcess& server, const Bytes& body, const std::string& extraHeaders = "") {
    return HttpExchange(server.httpPort(), Post(body, extraHeaders), kReplyWaitMs);
  }

  ScratchDir tcpDir_;
  ScratchDir httpDir_;
  ServerProcess tcp_;
  ServerProcess http_;
};

// Two servers from empty stores hear the same requests, one by TCP, one by HTTP: every reply is the
// same bytes, and where the TCP side closes without a reply the HTTP side answers 204.
TEST_F(WebExchangeTest, EveryRequestGetsTheReplyTheTcpSideGives) {
  Start(tcp_, tcpDir_);
  Start(http_, httpDir_);
  struct Case {
    const char* name;
    Bytes request;
  };
  const Case cases[] = {
      {"a new player's hello", Words({8, 0, 0, -1})},
      {"a second new player", Words({8, 0, 0, -1})},
      {"the fresh-start report", Words({14, 1, 1, 0, 0, 1, -1})},
      {"a clear of stage 1", Words({14, 1, 1, 1, 900, 2, -1})},
      {"the second player clears it faster", Words({14, 1, 2, 1, 700, 2, -1})},
      {"a special goal from stage 2", Words({14, 1, 1, 2, 1500, 5, -1})},
      {"a known player's hello", Words({8, 0, 2, -1})},
      {"a hello from an id never given", Words({8, 0, 40000, -1})},
      {"a clear from an id never given", Words({14, 1, 40000, 1, 900, 2, -1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawOutcome overTcp = RawExchange(tcp_.port(), c.request, c.request.size(), kReplyWaitMs);
    ASSERT_TRUE(overTcp.connected);
    ASSERT_TRUE(overTcp.closedByServer);
    const HttpReply overHttp = Exchange(http_, c.request);
    if (overTcp.reply.empty()) {
      EXPECT_EQ(overHttp.status, 204);
      EXPECT_TRUE(overHttp.body.empty());
    } else {
      EXPECT_EQ(overHttp.status, 200);
      EXPECT_EQ(BodyOf(overHttp), overTcp.reply);
      EXPECT_NE(overHttp.headers.find("Content-Type: application/octet-stream"), std::string::npos);
      EXPECT_NE(overHttp.headers.find("Cache-Control: no-store"), std::string::npos);
    }
  }
  EXPECT_EQ(tcp_.Stop(), 0);
  EXPECT_EQ(http_.Stop(), 0);
}

// What the TCP side closes on unanswered is refused with 400; what is no exchange at all (another
// method, another type, a body longer than any request) with its own status. None of it reaches
// the store, and the server answers a good request after them all.
TEST_F(WebExchangeTest, RefusesWhatTheTcpSideRefusesAndWhatIsNoExchange) {
  Start(http_, httpDir_);
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Bytes hello = Words({8, 0, 0, -1});
  Bytes longHello = hello;
  longHello.push_back(0);
  const Case cases[] = {
      {"GET", Post({}, "", nullptr, "GET"), 405},
      {"PUT", Post(hello, "", "application/octet-stream", "PUT"), 405},
      {"text body", Post(hello, "", "text/plain"), 415},
      {"form body", Post(hello, "", "application/x-www-form-urlencoded"), 415},
      {"no type", Post(hello, "", nullptr), 415},
      {"a body longer than any request", Post(Bytes(100, 0x41)), 413},
      {"a byte past the request", Post(longHello), 400},
      {"no body", Post({}), 400},
      {"a hello cut short", Post(Bytes(hello.begin(), hello.begin() + 6)), 400},
      {"a wrong end mark", Post(Words({8, 0, 0, 0x7FFF})), 400},
      {"a length the game never sends", Post(Words({10, 0, 0, 0, -1})), 400},
      {"a kind that does not fit the length", Post(Words({8, 1, 0, -1})), 400},
      {"a clear of stage 15", Post(Words({14, 1, 1, 15, 900, 1, -1})), 400},
      {"a clear going to a stage no goal leads to", Post(Words({14, 1, 1, 3, 900, 9, -1})), 400},
      {"a clear time beyond the cap", Post(Words({14, 1, 1, 1, 60001, 2, -1})), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = HttpExchange(http_.httpPort(), c.request, kReplyWaitMs);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos);
    if (c.status == 405) {
      EXPECT_NE(reply.headers.find("Allow: POST"), std::string::npos);
    }
  }
  const HttpReply good = Exchange(http_, hello);
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(BodyOf(good), Words({6, 0, 1})) << "the refusals took no id";
  EXPECT_EQ(http_.Stop(), 0);
}

// New ids are limited per address as on the TCP side, and the address is the one that connected:
// a header naming another is the client's word, not the network's. TCP and HTTP from one address
// share its allowance.
TEST_F(WebExchangeTest, NewIdsAreLimitedByTheConnectingAddressWhicheverWayTheyCome) {
  Start(http_, httpDir_, {"--new-ids-per-minute", "2"});
  const Bytes hello = Words({8, 0, 0, -1});
  EXPECT_EQ(BodyOf(Exchange(http_, hello)), Words({6, 0, 1}));
  EXPECT_EQ(BodyOf(Exchange(http_, hello, "X-Forwarded-For: 10.9.8.7\r\nX-Real-IP: 10.9.8.7\r\n")),
            Words({6, 0, 2}));
  const HttpReply third = Exchange(http_, hello, "X-Forwarded-For: 10.1.1.1\r\n");
  EXPECT_EQ(third.status, 204) << "the allowance is the connecting address's";
  const RawOutcome overTcp = RawExchange(http_.port(), hello, hello.size(), kReplyWaitMs);
  EXPECT_TRUE(overTcp.reply.empty()) << "TCP from the same address shares it";
  // Known players are never limited.
  EXPECT_EQ(BodyOf(Exchange(http_, Words({8, 0, 1, -1}))), Words({6, 0, 1}));
  EXPECT_EQ(http_.Stop(), 0);
}

}  // namespace
