// score_report_test.cpp -- what clears and run starts report to a loopback score server.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "game/pop.h"
#include "support/fake_score_server.h"
#include "support/game_harness.h"

namespace {

struct ResultReport {
  std::uint16_t clearedStage;
  std::uint16_t clearTime;
  std::uint16_t nextStage;
};

// The result request's fields: length 14, kind 1, player id, cleared stage, time, next stage.
ResultReport DecodeResult(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size(), 14u);
  if (bytes.size() < 14) return {};
  auto field = [&](int i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  EXPECT_EQ(field(0), 14);
  EXPECT_EQ(field(1), 1);
  return {field(3), field(4), field(5)};
}

class ScoreReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x08, 0x00});
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
  }
  void TearDown() override { PointScoreExchangesNowhere(); }

  static void PutGoal(int entry, float x, std::int32_t kind) {
    StageObject& object = g_objects[entry];
    SetupQuad(object.quad, 255, x, 320, x + 32, 352, 38, 0, 42, 4);
    object.active = 1;
    object.kind = kind;
    object.isGoal = 1;
    object.insets = InsetRect{16, 16, 16, 16};
  }

  FakeScoreServer server_;
};

TEST_F(ScoreReportTest, TwoGoalsInOneFrameSendTwoReports) {
  PutGoal(0, 320, KindFixed);
  PutGoal(1, 352, KindSpecialGoal);
  PlaceBall(328, 320);  // box 336..368: touches both
  g_stageNo = 4;
  g_stageTime = 900;
  CheckCollisions();
  ASSERT_TRUE(server_.WaitForServed(2));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const ResultReport first = DecodeResult(requests[0]);
  const ResultReport second = DecodeResult(requests[1]);
  EXPECT_EQ(first.clearedStage, 4);
  EXPECT_EQ(first.clearTime, 900);
  EXPECT_EQ(first.nextStage, 5);
  EXPECT_EQ(second.clearedStage, 5);
  EXPECT_EQ(second.clearTime, 0);
  EXPECT_EQ(second.nextStage, 8);
  EXPECT_EQ(g_stageNo, 8);
}

TEST_F(ScoreReportTest, ClearShowsTheServersAnswerBeforeThePop) {
  PutGoal(0, 320, KindFixed);
  PlaceBall(312, 320);
  g_stageTime = 60123;
  CheckCollisions();
  ASSERT_TRUE(server_.WaitForServed(1));
  EXPECT_EQ(DecodeResult(server_.Requests().at(0)).clearTime, 60000);
  EXPECT_EQ(g_serverNumber, 9);
  EXPECT_EQ(g_serverTime, 8);
  EXPECT_TRUE(g_popActive);
}

TEST_F(ScoreReportTest, RunStartReportsFromStageZeroToOneWithTheLastClearTime) {
  g_clearTime = 432;
  g_stageNo = 7;
  ResetRun();
  ASSERT_TRUE(server_.WaitForServed(1));
  const ResultReport start = DecodeResult(server_.Requests().at(0));
  EXPECT_EQ(start.clearedStage, 0);
  EXPECT_EQ(start.clearTime, 432);
  EXPECT_EQ(start.nextStage, 1);
  EXPECT_EQ(g_stageNo, 1);
}

TEST_F(ScoreReportTest, MissReportsNothing) {
  PutGoal(0, 320, KindFixed);
  g_objects[0].isGoal = 0;
  PlaceBall(312, 320);
  CheckCollisions();
  EXPECT_EQ(server_.ConnectionCount(), 0);
}

TEST(ScoreReportUnreachable, ClearGoesAheadWhenTheServerRefuses) {
  ResetGameState();  // exchanges go to a port that refuses at once
  g_serverNumber = 77;
  StageObject& goal = g_objects[0];
  SetupQuad(goal.quad, 255, 320, 320, 352, 352, 38, 0, 42, 4);
  goal.active = 1;
  goal.isGoal = 1;
  goal.insets = InsetRect{16, 16, 16, 16};
  PlaceBall(312, 320);
  g_stageNo = 3;
  CheckCollisions();
  EXPECT_EQ(g_stageNo, 4);
  EXPECT_EQ(g_serverNumber, 77);
  EXPECT_TRUE(g_popActive);
}

}  // namespace
