// sqlite_store_test.cpp -- the SQLite store on its own: what a batch writes to the file, and ids kept across a reopen.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <tuple>
#include <vector>

#include "new_id_gate.h"
#include "server/store/sqlite/sqlite_ranking.h"
#include "server/store/sqlite/sqlite_store.h"
#include "server_process.h"
#include "store_requests.h"

namespace {

using ClearRow = std::tuple<int, int, int>;  // player, stage, time

class SqliteStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<CSqliteScoreStore> OpenStore() {
    auto store = std::make_unique<CSqliteScoreStore>();
    std::string error;
    EXPECT_TRUE(store->Open(path_, &error)) << error;
    return store;
  }

  // Answers one batch and expects it durable.
  std::vector<ScoreAnswer> Answer(CSqliteScoreStore& store, const std::vector<ScoreRequest>& requests) {
    std::vector<ScoreAnswer> answers(requests.size());
    EXPECT_TRUE(store.AnswerBatch(requests, answers));
    return answers;
  }

  // Every stored clear in the order it was stored, read through a connection of the test's own.
  std::vector<ClearRow> StoredClears() {
    std::vector<ClearRow> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT player_id, stage, time FROM clears ORDER BY seq", -1, &statement, nullptr),
              SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                        sqlite3_column_int(statement, 2));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  ScratchDir dir_;
  std::string path_ = dir_.path() + "/scores.db";
};

// Large enough that the clears go in by several many-row inserts and a remainder.
TEST_F(SqliteStoreTest, StoresEveryClearOfALargeBatchInOrderAndSkipsUnknownIds) {
  auto store = OpenStore();
  const auto ids = Answer(*store, {Hello(0), Hello(0), Hello(0)});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReplyWord(ids[static_cast<std::size_t>(i)], 2), i + 1);
  }

  std::vector<ScoreRequest> batch;
  std::vector<ClearRow> expected;
  for (int i = 0; i < 45; ++i) {
    const bool registered = i % 4 != 3;
    const auto id = static_cast<std::uint16_t>(registered ? 1 + i % 3 : 9);
    const int stage = 1 + i % 13;
    const int time = 60000 - i * 997;
    batch.push_back(Clear(id, stage, time));
    if (registered) {
      expected.emplace_back(id, stage, time);
    }
  }
  const auto answers = Answer(*store, batch);
  for (const ScoreAnswer& answer : answers) {
    EXPECT_TRUE(answer.send);
    EXPECT_EQ(ReplyWord(answer, 1), 1);
  }
  EXPECT_EQ(StoredClears(), expected);

  // Stage 1 was cleared by players 1, 2 and 3 in turn, each faster than the one before, and last
  // by the unknown 9, fastest of all but not on the board.
  std::vector<LeaderboardRow> board;
  ASSERT_TRUE(store->ReadLeaderboard(1, 10, &board));
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].userId, 3);
  EXPECT_EQ(board[0].time, 60000 - 26 * 997);
  EXPECT_EQ(ReplyWord(answers[39], 3), 1);
}

TEST_F(SqliteStoreTest, KnowsEveryRegisteredIdAfterReopening) {
  {
    auto store = OpenStore();
    Answer(*store, {Hello(0), Hello(0)});
  }
  auto store = OpenStore();
  const auto answers = Answer(*store, {Hello(2), Hello(5), Clear(1, 3, 400), Clear(7, 3, 300)});
  EXPECT_EQ(ReplyWord(answers[0], 2), 2);  // known: kept
  EXPECT_EQ(ReplyWord(answers[1], 2), 3);  // never given out: the lowest free one
  EXPECT_EQ(StoredClears(), (std::vector<ClearRow>{{1, 3, 400}}));
  // The unknown id's faster clear is ranked among the stored ones but not counted.
  EXPECT_EQ(ReplyWord(answers[3], 3), 1);
  EXPECT_EQ(ReplyWord(answers[3], 4), 0);  // nobody has cleared stage 4
}

// Time 0 only comes from two goals touched in one frame: answered, but never a best time, so it
// neither becomes the stage's record nor pushes real clears down the ranks.
TEST_F(SqliteStoreTest, AnswersAClearOfTimeZeroWithoutKeepingItAsABestTime) {
  auto store = OpenStore();
  Answer(*store, {Hello(0), Hello(0)});
  const auto answers = Answer(*store, {Clear(1, 2, 0), Clear(2, 2, 300), Clear(1, 1, 90)});
  EXPECT_TRUE(answers[0].send);
  EXPECT_EQ(ReplyWord(answers[0], 3), 1);  // nobody is faster than 0
  EXPECT_EQ(ReplyWord(answers[1], 3), 1) << "a time 0 must not rank above a played clear";
  EXPECT_EQ(ReplyWord(answers[2], 4), 300) << "stage 2's record is the played clear";
  std::vector<LeaderboardRow> board;
  ASSERT_TRUE(store->ReadLeaderboard(2, 10, &board));
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].userId, 2);
}

// A file written by a server that kept times of 0: opening it drops them and keeps the rest.
TEST_F(SqliteStoreTest, OpeningAnOlderFileDropsStoredBestTimesOfZero) {
  {
    auto store = OpenStore();
    Answer(*store, {Hello(0), Hello(0), Clear(2, 5, 250)});
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO best_times(player_id, stage, time) VALUES (1, 5, 0);"
                           "DROP TABLE best_time_proofs;"
                           "UPDATE schema_version SET version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto store = OpenStore();
  std::vector<LeaderboardRow> board;
  ASSERT_TRUE(store->ReadLeaderboard(5, 10, &board));
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].userId, 2);
  EXPECT_EQ(board[0].time, 250);
  const auto answers = Answer(*store, {Clear(1, 4, 100), Clear(1, 5, 300)});
  EXPECT_EQ(ReplyWord(answers[0], 4), 250) << "stage 5's record";
  EXPECT_EQ(ReplyWord(answers[1], 3), 2);
}

// A deep page of a stage steps along an index in the table's order; sorting the stage first would
// cost a page the whole stage.
TEST_F(SqliteStoreTest, StageRowsComeStraightFromAnIndexInTableOrder) {
  OpenStore();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* plan = nullptr;
  const std::string explain = std::string("EXPLAIN QUERY PLAN ") + kSqliteStageRows;
  ASSERT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &plan, nullptr), SQLITE_OK);
  std::string steps;
  while (sqlite3_step(plan) == SQLITE_ROW) {
    steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    steps += "; ";
  }
  sqlite3_finalize(plan);
  sqlite3_close(db);
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
  EXPECT_NE(steps.find("COVERING INDEX best_times_by_rank"), std::string::npos) << steps;
}

TEST_F(SqliteStoreTest, HellosRefusedANewIdGetNoReplyAndTakeNothing) {
  auto store = OpenStore();
  ASSERT_EQ(ReplyWord(Answer(*store, {Hello(0)})[0], 2), 1);
  ExpectStoreHonoursNewIdGate(*store, 1, 2, 999);
  store.reset();
  // What the refused hellos would have taken is still free after a reopen.
  store = OpenStore();
  EXPECT_EQ(ReplyWord(Answer(*store, {Hello(0)})[0], 2), 4);
}

}  // namespace
