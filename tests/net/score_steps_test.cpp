// score_steps_test.cpp -- the exchange taken a step at a time, as a host that cannot block takes
// it: a poll a frame, never a wait in the transport.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "net/score_socket.h"
#include "net/score_deadline.h"
#include "net/score_exchange.h"
#include "net_fixture.h"
#include "support/fake_score_server.h"

// Failures name the step rather than its bytes.
void PrintTo(ScoreExchangeStep step, std::ostream* out) {
  *out << (step == ScoreExchangeStep::kPending ? "pending"
           : step == ScoreExchangeStep::kDone  ? "done"
                                               : "failed");
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a run of polls came to.
struct Polled {
  ScoreExchangeStep step = ScoreExchangeStep::kPending;
  int polls = 0;     // how many it took, the one that ended it included
  int pendings = 0;  // how many of them said not yet
  milliseconds took{0};
};

// Polls every frameMs, as a frame loop would, until the exchange is over or limit passes.
Polled PollLikeFrames(milliseconds frame, milliseconds limit = std::chrono::seconds(5)) {
  Polled polled;
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    polled.step = PollScoreExchange();
    ++polled.polls;
    if (polled.step != ScoreExchangeStep::kPending) break;
    ++polled.pendings;
    std::this_thread::sleep_for(frame);
  }
  polled.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  return polled;
}

class ScoreStepsTest : public NetDirTest {
 protected:
  void SetUp() override {
    NetDirTest::SetUp();
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
    WriteText(SettingsPath(), "[SETTING]\nUSERID=7\n");
    g_userId = 7;
    g_serverNumber = 3;
    g_serverTime = 4;
  }

  void ExpectNothingChanged() {
    EXPECT_EQ(g_userId, 7);
    EXPECT_EQ(g_serverNumber, 3);
    EXPECT_EQ(g_serverTime, 4);
    EXPECT_EQ(ReadText(SettingsPath()), "[SETTING]\nUSERID=7\n");
  }

  FakeScoreServer server_;
};

TEST_F(ScoreStepsTest, PollNeverWaitsForASilentServerAndTheBoundEndsItAsFailed) {
  server_.SetBehaviour(FakeScoreServer::Behaviour::kHoldSilent);
  g_requestKind = 1;
  BeginScoreExchange();
  const Polled polled = PollLikeFrames(milliseconds(10));

  // A poll that waited would see the bound out in one or two calls; one that never waits is
  // asked again frame after frame until the bound, and only the bound, ends it.
  EXPECT_EQ(polled.step, ScoreExchangeStep::kFailed);
  EXPECT_GE(polled.pendings, 20);
  EXPECT_GE(polled.took.count(), kScoreExchangeBoundMs * 9 / 10);
  EXPECT_EQ(PollScoreExchange(), ScoreExchangeStep::kFailed) << "an exchange over stays over";
  EXPECT_GE(g_socket, 0) << "the connection is the finish's to release";

  FinishScoreExchange();
  EXPECT_EQ(g_socket, -1);
  ExpectNothingChanged();
  ASSERT_TRUE(server_.WaitForServed(1));
  EXPECT_EQ(server_.Requests().size(), 1u) << "the request went out while the polls went on";
}

TEST_F(ScoreStepsTest, PolledExchangeCarriesTheRequestAndTheReply) {
  const struct {
    const char* name;
    std::int16_t kind;
    std::vector<Bytes> chunks;
    Bytes request;
    std::uint16_t userId;
    std::int16_t serverNumber;
    std::uint16_t serverTime;
  } cases[] = {
      {"hello answered with an id", 0, {{0x06, 0x00, 0x00, 0x00, 0x2A, 0x00}},
       {0x08, 0x00, 0x00, 0x00, 0x07, 0x00, 0xFF, 0xFF}, 42, 3, 4},
      {"clear answered in three pieces", 1, {{0x0A}, {0x00, 0x01, 0x00, 0, 0}, {0x06, 0x00, 0x07, 0x00}},
       {0x0E, 0x00, 0x01, 0x00, 0x07, 0x00, 0x02, 0x00, 0x64, 0x00, 0x03, 0x00, 0xFF, 0xFF}, 7, 6, 7},
  };
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReplyChunks(c.chunks);
    g_userId = 7;
    g_clearedStage = 2;
    g_clearTime = 100;
    g_nextStage = 3;
    g_requestKind = c.kind;

    BeginScoreExchange();
    const Polled polled = PollLikeFrames(milliseconds(5));
    EXPECT_EQ(polled.step, ScoreExchangeStep::kDone);
    if (c.chunks.size() > 1) {
      EXPECT_GT(polled.pendings, 0) << "pieces 20 ms apart cannot all be there at the first poll";
    }
    FinishScoreExchange();

    EXPECT_EQ(g_userId, c.userId);
    EXPECT_EQ(g_serverNumber, c.serverNumber);
    EXPECT_EQ(g_serverTime, c.serverTime);
    EXPECT_EQ(g_socket, -1);
    ASSERT_TRUE(server_.WaitForServed(++served));
    EXPECT_EQ(server_.Requests().back(), c.request);
  }
  EXPECT_EQ(ReadText(SettingsPath()), "[SETTING]\nUSERID=42\n");
}

TEST_F(ScoreStepsTest, RefusedConnectionFailsAtOnceNotAtTheBound) {
  SetScoreServerEndpoint("127.0.0.1", RefusingLoopbackPort());
  for (std::int16_t kind : {0, 1}) {
    g_requestKind = kind;
    BeginScoreExchange();
    const Polled polled = PollLikeFrames(milliseconds(5));
    EXPECT_EQ(polled.step, ScoreExchangeStep::kFailed);
    EXPECT_LT(polled.took.count(), kScoreExchangeBoundMs / 2) << "the refusal, not the bound, ended it";
    FinishScoreExchange();
    EXPECT_EQ(g_socket, -1);
    ExpectNothingChanged();
  }
}

TEST_F(ScoreStepsTest, FinishingBeforeTheReplyReleasesTheConnectionAndChangesNothing) {
  // A host that gives up on an exchange (a restart in the middle of one) finishes it early;
  // the next exchange starts clean.
  server_.SetBehaviour(FakeScoreServer::Behaviour::kHoldSilent);
  g_requestKind = 0;
  BeginScoreExchange();
  EXPECT_EQ(PollScoreExchange(), ScoreExchangeStep::kPending);
  FinishScoreExchange();
  EXPECT_EQ(g_socket, -1);
  ExpectNothingChanged();
  ASSERT_TRUE(server_.WaitForServed(1)) << "the server never saw the connection close";

  server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x08, 0x00});
  g_requestKind = 1;
  ExchangeWithScoreServer();
  EXPECT_EQ(g_serverNumber, 9);
  EXPECT_EQ(g_serverTime, 8);
}

}  // namespace
