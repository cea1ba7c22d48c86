// store_scale_test.cpp -- both score stores with the id space filled and many tied best times: the lowest free id, ranks on every path, and the PostgreSQL migration.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "postgres_cluster.h"
#include "server/store/leaderboard_reader.h"
#include "server/store/open_store.h"
#include "server/store/score_store.h"
#include "server_process.h"
#include "store_requests.h"

namespace {

enum class Kind { Sqlite, Postgres };

// SQL on the store's database through a connection of the test's own: seeding and the plain
// counts the store's answers must match.
class CSql {
 public:
  virtual ~CSql() = default;
  virtual bool Exec(const std::string& sql) = 0;
  virtual long Number(const std::string& sql) = 0;  // the first column of the first row
  virtual std::string Error() = 0;
};

class CSqliteSql final : public CSql {
 public:
  explicit CSqliteSql(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~CSqliteSql() override { sqlite3_close(db_); }
  bool Exec(const std::string& sql) override { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  long Number(const std::string& sql) override {
    sqlite3_stmt* statement = nullptr;
    long value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }
  std::string Error() override { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
};

class CPostgresSql final : public CSql {
 public:
  explicit CPostgresSql(const std::string& url) : conn_(PQconnectdb(url.c_str())) {}
  ~CPostgresSql() override { PQfinish(conn_); }
  bool Exec(const std::string& sql) override {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  long Number(const std::string& sql) override {
    PGresult* result = PQexec(conn_, sql.c_str());
    long value = -1;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0)) {
      value = std::atol(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
    return value;
  }
  std::string Error() override { return PQerrorMessage(conn_); }

 private:
  PGconn* conn_;
};

// The ids from..to, less the holes, as players: the SQL of either store.
std::string InsertPlayers(Kind kind, int from, int to, const std::string& holes = "0") {
  return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(to) + ") " +
         (kind == Kind::Sqlite ? "INSERT INTO players(id, registered_at) SELECT i, 0" : "INSERT INTO players(id) SELECT i") +
         " FROM n WHERE i NOT IN (" + holes + ")";
}

class StoreScaleTest : public ::testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() {
    const std::string bin = FindPostgresBin();
    if (bin.empty()) return;
    cluster_ = new PostgresCluster(bin);
    std::string why;
    if (!cluster_->Start(&why)) {
      std::fprintf(stderr, "postgresql did not start: %s\n", why.c_str());
      delete cluster_;
      cluster_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (GetParam() == Kind::Sqlite) {
      url_ = "sqlite:" + dir_.path() + "/scores.db";
      return;
    }
    if (cluster_ == nullptr) GTEST_SKIP() << "PostgreSQL server binaries are not installed; Debian package: postgresql";
    // A database of its own for each test.
    static int databases = 0;
    const std::string name = "scale_" + std::to_string(++databases);
    CPostgresSql admin(cluster_->Url());
    ASSERT_TRUE(admin.Exec("CREATE DATABASE " + name)) << admin.Error();
    url_ = cluster_->Url().substr(0, cluster_->Url().rfind('/') + 1) + name;
  }

  std::unique_ptr<CSql> Sql() {
    if (GetParam() == Kind::Sqlite) return std::make_unique<CSqliteSql>(url_.substr(7));
    return std::make_unique<CPostgresSql>(url_);
  }

  std::unique_ptr<CScoreStore> OpenStore() {
    std::string error;
    auto store = OpenScoreStore(url_, &error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }

  // Creates the schema, runs the seed through SQL, then opens the store the way a server starts.
  std::unique_ptr<CScoreStore> SeededStore(const std::vector<std::string>& seed) {
    OpenStore().reset();
    {
      auto sql = Sql();
      for (const std::string& statement : seed) {
        EXPECT_TRUE(sql->Exec(statement)) << statement << ": " << sql->Error();
      }
    }
    return OpenStore();
  }

  static ScoreAnswer AnswerOne(CScoreStore& store, const ScoreRequest& request) {
    ScoreAnswer answer;
    EXPECT_TRUE(store.AnswerBatch(std::span<const ScoreRequest>(&request, 1), std::span<ScoreAnswer>(&answer, 1)));
    return answer;
  }

  // What a rank must be: one more than the best times strictly faster, at most 9999.
  long ExpectedRank(CSql& sql, int stage, int time) {
    const long faster = sql.Number("SELECT COUNT(*) FROM best_times WHERE stage = " + std::to_string(stage) +
                                   " AND time < " + std::to_string(time));
    return faster + 1 > kHighestRank ? kHighestRank : faster + 1;
  }

  // The same on a page or a card, which show ranks past the HUD's four digits.
  long ExpectedPageRank(CSql& sql, int stage, int time) {
    return sql.Number("SELECT COUNT(*) FROM best_times WHERE stage = " + std::to_string(stage) +
                      " AND time < " + std::to_string(time)) + 1;
  }

  static PostgresCluster* cluster_;
  ScratchDir dir_;
  std::string url_;
};

PostgresCluster* StoreScaleTest::cluster_ = nullptr;

TEST_P(StoreScaleTest, NewPlayersGetTheLowestFreeIdAtEveryFill) {
  const Kind kind = GetParam();
  const struct Case {
    const char* name;
    std::vector<std::string> seed;
    std::vector<int> hellos;  // the ids handed out in turn; 0: no reply
  } cases[] = {
      {"empty", {}, {1, 2, 3}},
      {"holes", {InsertPlayers(kind, 1, 1000, "1, 64, 65, 999"), InsertPlayers(kind, 65535, 65535)},
       {1, 64, 65, 999, 1001, 1002}},
      {"one left", {InsertPlayers(kind, 1, 65535, "40000")}, {40000, 0, 0}},
      {"full", {InsertPlayers(kind, 1, 65535)}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto sql = Sql();
      OpenStore().reset();
      ASSERT_TRUE(sql->Exec("DELETE FROM best_times; DELETE FROM clears; DELETE FROM players")) << sql->Error();
    }
    auto store = SeededStore(c.seed);
    ASSERT_NE(store, nullptr);
    for (int expected : c.hellos) {
      const ScoreAnswer answer = AnswerOne(*store, Hello(0));
      EXPECT_EQ(answer.send, expected != 0);
      if (answer.send) {
        EXPECT_EQ(ReplyWord(answer, 2), expected);
      }
    }
    // A player who already has an id keeps it, full or not.
    const ScoreAnswer known = AnswerOne(*store, Hello(1));
    EXPECT_TRUE(known.send);
    EXPECT_EQ(ReplyWord(known, 2), 1);
  }
}

// Hellos that arrive together are answered in their order: known ids kept, new players given the
// lowest free ids one after another, a clear among them ranked as usual.
TEST_P(StoreScaleTest, HellosOfOneBatchGetIdsInArrivalOrder) {
  const Kind kind = GetParam();
  auto store = SeededStore({InsertPlayers(kind, 1, 10, "2, 4")});
  ASSERT_NE(store, nullptr);
  const std::vector<ScoreRequest> batch = {Hello(0), Hello(5), Clear(5, 1, 700), Hello(9999), Hello(0), Hello(8), Hello(0)};
  std::vector<ScoreAnswer> answers(batch.size());
  ASSERT_TRUE(store->AnswerBatch(batch, answers));
  const int expected[] = {2, 5, -1, 4, 11, 8, 12};  // 9999 was never given out
  for (std::size_t i = 0; i < batch.size(); ++i) {
    ASSERT_TRUE(answers[i].send) << i;
    if (expected[i] > 0) {
      EXPECT_EQ(ReplyWord(answers[i], 2), expected[i]) << "request " << i;
    }
  }
  EXPECT_EQ(ReplyWord(answers[2], 3), 1);
}

// More requests than one round trip of the PostgreSQL pipeline carries, and far more than a
// socket buffer holds in replies: every one answered, every clear kept once.
TEST_P(StoreScaleTest, AnswersABatchOfThousandsWhole) {
  const Kind kind = GetParam();
  auto store = SeededStore({InsertPlayers(kind, 1, 500)});
  ASSERT_NE(store, nullptr);
  std::vector<ScoreRequest> batch;
  for (int i = 0; i < 3000; ++i) {
    batch.push_back(i % 3 == 2 ? Hello(0) : Clear(static_cast<std::uint16_t>(1 + i % 500), 1 + i % 13, 1000 + i));
  }
  std::vector<ScoreAnswer> answers(batch.size());
  ASSERT_TRUE(store->AnswerBatch(batch, answers));
  int nextId = 501;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    ASSERT_TRUE(answers[i].send) << "request " << i;
    if (batch[i].kind == RequestKind::Hello) {
      EXPECT_EQ(ReplyWord(answers[i], 2), nextId++);
    }
  }
  auto sql = Sql();
  EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM clears"), 2000);
  EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM players"), 1500);
}

// A request the database refuses (a stage outside the table's check, which the server's parser
// never lets through): SQLite acknowledges nothing of the batch; PostgreSQL retries the requests
// one by one, so only the refused one goes without a reply.
TEST_P(StoreScaleTest, ARefusedRequestCostsOnlyWhatTheStorePromises) {
  const Kind kind = GetParam();
  auto store = SeededStore({InsertPlayers(kind, 1, 10)});
  ASSERT_NE(store, nullptr);
  const std::vector<ScoreRequest> batch = {Clear(1, 2, 500), Hello(0), Clear(2, 15, 500), Clear(3, 2, 400)};
  std::vector<ScoreAnswer> answers(batch.size());
  const bool durable = store->AnswerBatch(batch, answers);
  auto sql = Sql();
  if (kind == Kind::Sqlite) {
    EXPECT_FALSE(durable);
    EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM clears"), 0);
    EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM players"), 10);
    return;
  }
  ASSERT_TRUE(durable);
  EXPECT_TRUE(answers[0].send);
  EXPECT_EQ(ReplyWord(answers[1], 2), 11);
  EXPECT_FALSE(answers[2].send);
  EXPECT_EQ(ReplyWord(answers[3], 3), 1);
  EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM clears"), 2);
  EXPECT_EQ(sql->Number("SELECT COUNT(*) FROM players"), 11);
}

// 65,535 players' best times on one stage, bunched so that many share a time and runs of them
// straddle every 256-frame line; improving clears then move some across those lines.
TEST_P(StoreScaleTest, RanksCountTiedBestTimesAtFullScale) {
  const Kind kind = GetParam();
  constexpr int kStage = 3;
  auto store = SeededStore({
      InsertPlayers(kind, 1, 65535),
      // 3,000 quick players, five on each time from 250 to 849; the rest far slower.
      "INSERT INTO best_times(player_id, stage, time) SELECT id, 3, "
      "CASE WHEN id <= 3000 THEN 250 + id % 600 ELSE 5000 + id % 1000 END FROM players",
  });
  ASSERT_NE(store, nullptr);
  auto sql = Sql();
  const int probes[] = {0, 249, 250, 251, 255, 256, 257, 511, 512, 513, 767, 768, 849, 850, 5000, 60000};
  for (int time : probes) {
    const ScoreAnswer answer = AnswerOne(*store, Clear(0, kStage, time));  // id 0: ranked, never stored
    EXPECT_EQ(ReplyWord(answer, 3), ExpectedRank(*sql, kStage, time)) << "time " << time;
  }
  // New bests, from just above a 256-frame line to just below it, from far slower to quick,
  // a first time on a stage nobody has cleared, and clears that are no better than the best.
  struct Move {
    int id, stage, time;
  };
  std::vector<Move> moves;
  for (int id = 6; id <= 60; id += 6) moves.push_back({id, kStage, 255 - id % 4});
  moves.push_back({4000, kStage, 256});
  moves.push_back({4001, kStage, 512});
  moves.push_back({4002, kStage, 250});
  moves.push_back({77, 9, 700});
  moves.push_back({78, 9, 700});
  moves.push_back({4003, kStage, 59000});
  moves.push_back({12, kStage, 800});
  for (const Move& move : moves) {
    const ScoreAnswer answer = AnswerOne(*store, Clear(static_cast<std::uint16_t>(move.id), move.stage, move.time));
    EXPECT_EQ(ReplyWord(answer, 3), ExpectedRank(*sql, move.stage, move.time)) << "id " << move.id;
    EXPECT_EQ(sql->Number("SELECT MIN(time) FROM best_times WHERE player_id = " + std::to_string(move.id) +
                          " AND stage = " + std::to_string(move.stage)),
              sql->Number("SELECT time FROM best_times WHERE player_id = " + std::to_string(move.id) +
                          " AND stage = " + std::to_string(move.stage)));
  }
  for (int time : probes) {
    const ScoreAnswer answer = AnswerOne(*store, Clear(0, kStage, time));
    EXPECT_EQ(ReplyWord(answer, 3), ExpectedRank(*sql, kStage, time)) << "time " << time;
  }
  // The same ranks after a restart, from whatever the store keeps for them.
  store = OpenStore();
  for (int time : probes) {
    EXPECT_EQ(ReplyWord(AnswerOne(*store, Clear(0, kStage, time)), 3), ExpectedRank(*sql, kStage, time));
  }
}

// The game's number, the web side's tables and cards (which top reads too) and the store's own
// board rank one time alike: a full stage bunched into ties on both sides of the 256-frame lines the
// PostgreSQL counts are kept by, read at its head, across the lines, past rank 9999 and at its end.
TEST_P(StoreScaleTest, TheGameThePagesAndTheBoardRankAlike) {
  const Kind kind = GetParam();
  constexpr int kStage = 5;
  auto store = SeededStore({
      InsertPlayers(kind, 1, 65535),
      // Players 1..3000 five to a time from 250 to 849, the rest 62 or so to a time from 5000 on;
      // player 3001 has no time on the stage.
      "INSERT INTO best_times(player_id, stage, time) SELECT id, 5, "
      "CASE WHEN id <= 3000 THEN 250 + id % 600 ELSE 5000 + id % 1000 END FROM players WHERE id <> 3001",
  });
  ASSERT_NE(store, nullptr);
  auto sql = Sql();
  std::string error;
  std::unique_ptr<CLeaderboardReader> reader = OpenLeaderboardReader(url_, &error);
  ASSERT_NE(reader, nullptr) << error;

  std::vector<ScoreRequest> probes;  // id 0: ranked, never stored
  for (const int offset : {0, 25, 990, 1500, 1502, 12000, 65480}) {
    StagePage page;
    ASSERT_TRUE(reader->ReadStagePage(kStage, offset, 40, &page)) << "offset " << offset;
    ASSERT_FALSE(page.rows.empty()) << "offset " << offset;
    for (std::size_t i = 0; i < page.rows.size(); i += 7) {  // the page's rows are the table's, wherever it starts
      EXPECT_EQ(page.rows[i].userId,
                sql->Number("SELECT player_id FROM best_times WHERE stage = 5 ORDER BY time, player_id LIMIT 1 OFFSET " +
                            std::to_string(offset + static_cast<int>(i))))
          << "offset " << offset << ", row " << i;
    }
    for (const LeaderboardRow& row : page.rows) {
      EXPECT_EQ(row.rank, ExpectedPageRank(*sql, kStage, row.time)) << "offset " << offset << ", time " << row.time;
      probes.push_back(Clear(0, kStage, row.time));
    }
  }
  for (int time : {1, 255, 256, 257, 511, 512, 513, 849, 850, 4999, 60000}) probes.push_back(Clear(0, kStage, time));
  std::vector<ScoreAnswer> answers(probes.size());
  ASSERT_TRUE(store->AnswerBatch(probes, answers));
  for (std::size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(ReplyWord(answers[i], 3), ExpectedRank(*sql, kStage, probes[i].clearTime)) << "time " << probes[i].clearTime;
  }

  for (const std::uint16_t id : {1, 255, 256, 2999, 3000, 3001, 40000}) {
    PlayerCard card;
    ASSERT_EQ(reader->ReadPlayer(id, &card), ReadOutcome::Found) << "player " << id;
    const PlayerStage& entry = card.stages[kStage - 1];
    ASSERT_EQ(entry.cleared, id != 3001) << "player " << id;
    EXPECT_EQ(entry.players, sql->Number("SELECT COUNT(*) FROM best_times WHERE stage = 5")) << "player " << id;
    if (entry.cleared) {
      EXPECT_EQ(entry.rank, ExpectedPageRank(*sql, kStage, entry.time)) << "player " << id;
    }
  }

  std::vector<LeaderboardRow> board;
  ASSERT_TRUE(store->ReadLeaderboard(kStage, 30, &board));
  ASSERT_EQ(board.size(), 30u);
  for (const LeaderboardRow& row : board) {
    EXPECT_EQ(row.rank, ExpectedPageRank(*sql, kStage, row.time)) << "time " << row.time;
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreScaleTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
