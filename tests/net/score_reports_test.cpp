// score_reports_test.cpp -- the game's reports as a loop that may not block takes them: asked for
// without waiting, sent one after another with the fields they were asked with, each one's reply
// applied and its follow-up run once it is over; and in the call where the loop may block.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "net/score_exchange.h"
#include "net/score_report.h"
#include "net_fixture.h"
#include "proof/proof_format.h"
#include "support/fake_score_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<char> g_overs;  // which follow-ups ran, in order
void OverA() { g_overs.push_back('A'); }
void OverB() { g_overs.push_back('B'); }
void OverC() { g_overs.push_back('C'); }

class ScoreReportsTest : public NetDirTest {
 protected:
  void SetUp() override {
    NetDirTest::SetUp();
    g_overs.clear();
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
    SetScoreWaiting(ScoreWaiting::kAcrossSteps);
  }
  void TearDown() override {
    DropScoreReports();
    SetScoreWaiting(ScoreWaiting::kInCall);
    NetDirTest::TearDown();
  }

  // Steps as a frame loop would, until nothing is left or the limit passes.
  static bool StepUntilDone(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ScoreReportsPending() && std::chrono::steady_clock::now() < end) {
      StepScoreReports();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !ScoreReportsPending();
  }

  static void AskForClear(std::int16_t stage, std::uint16_t time, std::int16_t next,
                          ScoreExchangeOver over) {
    g_clearedStage = stage;
    g_clearTime = time;
    g_nextStage = next;
    g_requestKind = 1;
    ReportToScoreServer(over);
  }

  FakeScoreServer server_;
};

TEST_F(ScoreReportsTest, AcrossStepsTheReportsGoOutInOrderAsAskedAndTheirRepliesApplyLater) {
  // Every reply gives id 42, in pieces 20 ms apart: none is there when the report is asked for.
  server_.SetReplyChunks({{0x06, 0x00}, {0x00, 0x00, 0x2A, 0x00}});
  g_userId = 7;
  AskForClear(2, 100, 3, OverA);
  g_requestKind = 0;
  ReportToScoreServer(OverB);
  AskForClear(3, 250, 4, OverC);
  // The fields the game moves on to after asking are not the ones sent.
  g_clearedStage = 9;
  g_clearTime = 9;
  g_nextStage = 9;

  EXPECT_TRUE(g_overs.empty()) << "nothing waited for a reply";
  EXPECT_EQ(g_userId, 7);
  ASSERT_TRUE(StepUntilDone());

  EXPECT_EQ(g_overs, (std::vector<char>{'A', 'B', 'C'}));
  EXPECT_EQ(g_userId, 42);
  EXPECT_EQ(ReadText(SettingsPath()), "[SETTING]\nUSERID=42\n");
  ASSERT_TRUE(server_.WaitForServed(3));
  // One at a time, in the order asked; the first reply's id serves the reports behind it, as it
  // would have had each run to its end where it was asked for.
  EXPECT_EQ(server_.Requests(),
            (std::vector<Bytes>{
                {0x0E, 0x00, 0x01, 0x00, 0x07, 0x00, 0x02, 0x00, 0x64, 0x00, 0x03, 0x00, 0xFF, 0xFF},
                {0x08, 0x00, 0x00, 0x00, 0x2A, 0x00, 0xFF, 0xFF},
                {0x0E, 0x00, 0x01, 0x00, 0x2A, 0x00, 0x03, 0x00, 0xFA, 0x00, 0x04, 0x00, 0xFF, 0xFF},
            }));
}

TEST_F(ScoreReportsTest, AFullQueueLosesTheReportButStillRunsItsFollowUp) {
  server_.SetBehaviour(FakeScoreServer::Behaviour::kHoldSilent);
  for (int i = 0; i < kMaxQueuedScoreReports; ++i) AskForClear(1, 10, 2, OverA);
  EXPECT_TRUE(g_overs.empty());
  AskForClear(1, 10, 2, OverB);
  EXPECT_EQ(g_overs, std::vector<char>{'B'}) << "the report that found no room";
  // The end of the program drops what is left without running a follow-up.
  DropScoreReports();
  EXPECT_FALSE(ScoreReportsPending());
  StepScoreReports();
  EXPECT_EQ(g_overs, std::vector<char>{'B'});
}

TEST_F(ScoreReportsTest, WhereTheLoopMayBlockEachReportRunsInItsCall) {
  SetScoreWaiting(ScoreWaiting::kInCall);
  server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01});
  AskForClear(5, 600, 6, OverA);
  EXPECT_EQ(g_overs, std::vector<char>{'A'});
  EXPECT_EQ(g_serverNumber, 7);
  EXPECT_EQ(g_serverTime, 300);
  EXPECT_FALSE(ScoreReportsPending());
}

// A clear's proof behind its report: the bytes as the recorder wrote them, copied when asked for
// (the next clear writes the record again), sent for the player of the moment the request goes
// out, and the server's verdict applied. A server that knows no proofs closes without a reply.
TEST_F(ScoreReportsTest, AProofGoesOutAsRecordedForThePlayerOfTheMomentAndItsVerdictApplies) {
  // A hello's answer (id 42) comes first; then every reply is a proof's verdict, proven.
  server_.SetReply({0x06, 0x00, 0x00, 0x00, 0x2A, 0x00});
  Bytes proof(kProofShortestBytes + 40);
  for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<std::uint8_t>(i * 7 + 3);
  proof[0] = static_cast<std::uint8_t>(proof.size());
  proof[1] = 0;
  Bytes sent = proof;
  sent[4] = 0x2A;
  sent[5] = 0x00;
  g_userId = 0;
  g_proofVerdict = -1;
  g_requestKind = 0;
  ReportToScoreServer(OverA);
  ReportProofToScoreServer(proof.data(), static_cast<int>(proof.size()), OverB);
  std::fill(proof.begin(), proof.end(), 0);  // the recorder moves on to the next stage
  ASSERT_TRUE(server_.WaitForServed(1));
  server_.SetReply({0x08, 0x00, 0x02, 0x00, 0x05, 0x00, 0x01, 0x00});
  ASSERT_TRUE(StepUntilDone());
  EXPECT_EQ(g_overs, (std::vector<char>{'A', 'B'}));
  ASSERT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(server_.Requests()[1], sent);
  EXPECT_EQ(g_proofVerdict, 1);

  const struct {
    const char* what;
    std::vector<std::uint8_t> reply;
    std::int16_t verdict;
  } replies[] = {
      {"not proven", {0x08, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00}, 0},
      {"a verdict word other than 1", {0x08, 0x00, 0x02, 0x00, 0x05, 0x00, 0x02, 0x00}, 0},
      {"a server that knows no proofs", {}, -1},
      {"a reply whose length does not match", {0x0A, 0x00, 0x02, 0x00, 0x05, 0x00, 0x01, 0x00}, -1},
  };
  SetScoreWaiting(ScoreWaiting::kInCall);
  for (const auto& c : replies) {
    SCOPED_TRACE(c.what);
    if (c.reply.empty()) {
      server_.SetBehaviour(FakeScoreServer::Behaviour::kCloseAtOnce);
    } else {
      server_.SetReply(c.reply);
    }
    g_proofVerdict = -1;
    g_overs.clear();
    ReportProofToScoreServer(sent.data(), static_cast<int>(sent.size()), OverC);
    EXPECT_EQ(g_proofVerdict, c.verdict);
    EXPECT_EQ(g_overs, std::vector<char>{'C'});
  }
}

}  // namespace
