// score_lookup_test.cpp -- the exchange bound covers finding the score host: a name server that
// never answers, answers late or answers at once, inside a private network namespace; a failed
// lookup keeps the last good address.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <vector>

#include "net/score_lookup.h"
#include "net/score_deadline.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "private_resolver.h"
#include "support/fake_score_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::vector<std::uint8_t> kResultReply = {10, 0, 1, 0, 0, 0, 7, 0, 44, 1};

milliseconds TimeExchange(std::int16_t kind) {
  g_requestKind = kind;
  const auto start = Clock::now();
  ExchangeWithScoreServer();
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

class ScoreLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = PrivateResolverUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    g_serverNumber = 0;
    g_serverTime = 0;
  }
  void TearDown() override {
    if (!PrivateResolverUnavailable().empty()) return;
    WaitForScoreLookupsToEnd();
    SetScoreServerEndpoint(nullptr, 0);
  }
};

TEST_F(ScoreLookupTest, EveryExchangeEndsWithinTheBoundWhileTheNameServerNeverAnswers) {
  LoopbackNameServer names(std::nullopt);
  ASSERT_TRUE(names.ok());
  FakeScoreServer server;
  server.SetReply(kResultReply);
  SetScoreServerEndpoint("silent.quolva.test", server.Port());

  // The start report and the hello, then clears: each its own exchange, one after the other.
  const std::int16_t kinds[] = {1, 0, 1, 1, 1};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_LT(TimeExchange(kinds[i]), kExchangeLimit) << "exchange " << i;
  }
  EXPECT_GE(names.Queries(), 1) << "the name never reached the silent name server";
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_EQ(g_serverNumber, 0);
}

TEST_F(ScoreLookupTest, AnswersInTimeServeAtOnceAndLateOnesServeTheNextExchange) {
  struct Case {
    const char* host;
    milliseconds answerAfter;
    bool firstReaches;  // the first exchange gets the answer in time
  };
  const Case cases[] = {
      {"prompt.quolva.test", milliseconds(0), true},
      {"late.quolva.test", milliseconds(1500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    LoopbackNameServer names(c.answerAfter);
    ASSERT_TRUE(names.ok());
    FakeScoreServer server;
    server.SetReply(kResultReply);
    SetScoreServerEndpoint(c.host, server.Port());
    g_serverNumber = 0;

    EXPECT_LT(TimeExchange(1), kExchangeLimit);
    EXPECT_EQ(server.ConnectionCount(), c.firstReaches ? 1 : 0);
    EXPECT_EQ(g_serverNumber, c.firstReaches ? 7 : 0);

    // However long the name server takes, the answer it gives is kept: with it in hand the
    // next exchange does not wait out the bound for the fresh lookup it sends.
    WaitForScoreLookupsToEnd();
    g_serverNumber = 0;
    EXPECT_LT(TimeExchange(1), kExchangeLimit);
    EXPECT_EQ(g_serverNumber, 7);
    EXPECT_EQ(server.ConnectionCount(), c.firstReaches ? 2 : 1);
    WaitForScoreLookupsToEnd();
  }
}

// A name server that fails, at once, after the exchange gave up, or by never answering, costs
// nothing: the address of the last good lookup still serves every exchange.
TEST_F(ScoreLookupTest, AFailedLookupNeverCostsTheLastGoodAddress) {
  using Reply = LoopbackNameServer::Reply;
  struct Case {
    const char* host;
    std::optional<milliseconds> failAfter;  // none: silent, failing at the resolver's timeout
    Reply reply;
  };
  const Case cases[] = {
      {"refused-now.quolva.test", milliseconds(0), Reply::NoSuchName},
      {"refused-late.quolva.test", milliseconds(1500), Reply::NoSuchName},
      {"gone-silent.quolva.test", std::nullopt, Reply::Address},
  };
  const auto lookUp = [](const char* host, ScoreAddresses& found) {
    StartScoreDeadline();  // as the exchange starts it
    ScoreLookup lookup{};
    for (;;) {
      const ScoreLookupStep step = StepScoreLookup(host, lookup, found);
      if (step != ScoreLookupStep::kPending) return step == ScoreLookupStep::kFound;
      WaitForScoreLookup(lookup, lookup.waitMs);
    }
  };
  const auto expectKept = [](const ScoreAddresses& found) {
    ASSERT_EQ(found.count, 1);
    EXPECT_EQ(found.list[0], htonl(INADDR_LOOPBACK));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ScoreAddresses found = {};
    {
      LoopbackNameServer names(milliseconds(0));
      ASSERT_TRUE(names.ok());
      ASSERT_TRUE(lookUp(c.host, found));
      expectKept(found);
      WaitForScoreLookupsToEnd();
    }

    LoopbackNameServer names(c.failAfter, c.reply);
    ASSERT_TRUE(names.ok());
    // The fresh lookup each of these sends fails, in time for the exchange or after it.
    for (const char* when : {"while the failing lookup is out", "after it failed"}) {
      SCOPED_TRACE(when);
      found = {};
      EXPECT_TRUE(lookUp(c.host, found));
      expectKept(found);
      WaitForScoreLookupsToEnd();
    }
    EXPECT_GE(names.Queries(), 1) << "the failing name server was never asked";
  }
}

}  // namespace
