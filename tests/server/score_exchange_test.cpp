// score_exchange_test.cpp -- the game's own score client against a real quolva-server on loopback.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "server/protocol/score_server.h"
#include "server_process.h"
#include "working_dir.h"

namespace {

constexpr int kReplyWaitMs = 2000;
constexpr int kBeyondDeadlineMs = kConnectionDeadlineMs + 3000;

// One server on a fresh SQLite file; the settings file the client writes lands in the temp dir.
class ScoreExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(cwd_.Enter(dir_.path()));
    StartServer();
  }

  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    server_.Stop();
    ASSERT_TRUE(cwd_.Leave());
  }

  void StartServer(const std::vector<std::string>& options = kNoAddressLimits) {
    std::string why;
    ASSERT_TRUE(server_.Start(Db(), dir_.path() + "/server.log", &why, options)) << why;
    SetScoreServerEndpoint("127.0.0.1", server_.port());
  }

  std::string Db() const { return "sqlite:" + dir_.path() + "/scores.db"; }

  static std::uint16_t Hello(std::uint16_t id) {
    g_userId = id;
    g_requestKind = 0;
    ExchangeWithScoreServer();
    return g_userId;
  }

  struct Answer {
    std::int16_t number;
    std::uint16_t time;
    bool operator==(const Answer&) const = default;
  };

  // A sentinel in the HUD values shows whether a reply came at all.
  static Answer Report(std::uint16_t id, int cleared, int time, int next) {
    g_userId = id;
    g_clearedStage = static_cast<std::int16_t>(cleared);
    g_clearTime = static_cast<std::uint16_t>(time);
    g_nextStage = static_cast<std::int16_t>(next);
    g_serverNumber = -7;
    g_serverTime = 7777;
    g_requestKind = 1;
    ExchangeWithScoreServer();
    return {g_serverNumber, g_serverTime};
  }

  // Reads one number from the database after the server has stopped.
  long CountRows(const char* sql) {
    sqlite3* db = nullptr;
    long count = -1;
    if (sqlite3_open_v2((dir_.path() + "/scores.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
  }

  ScratchDir dir_;
  ServerProcess server_;
  CWorkingDir cwd_;
};

TEST_F(ScoreExchangeTest, RegistersLowestFreeIdsAndKeepsKnownOnes) {
  EXPECT_EQ(Hello(0), 1);
  EXPECT_EQ(Hello(0), 2);
  EXPECT_EQ(Hello(0), 3);
  EXPECT_EQ(Hello(2), 2);           // a known id gets itself back
  EXPECT_EQ(Hello(999), 4);         // an id never seen here gets a new one
  EXPECT_EQ(Hello(65535), 5);
  EXPECT_EQ(Hello(4), 4);
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM players"), 5);
}

TEST_F(ScoreExchangeTest, RanksClearsAndSendsTheNextStagesRecord) {
  const std::uint16_t a = Hello(0), b = Hello(0), c = Hello(0);
  ASSERT_EQ(c, 3);
  struct Step {
    std::uint16_t id;
    int cleared, time, next;
    Answer expected;
  };
  const Step steps[] = {
      {0, 0, 0, 1, {0, 0}},         // fresh start on an empty board: no record yet
      {a, 1, 500, 2, {1, 0}},       // first clear of stage 1; nobody has cleared stage 2
      {b, 1, 400, 2, {1, 0}},       // faster than a
      {c, 1, 600, 2, {3, 0}},       // slower than both
      {a, 2, 1000, 3, {1, 0}},
      {b, 1, 450, 4, {2, 0}},       // b's own 400 still stands ahead of 450; special goal to 4
      {c, 2, 900, 3, {1, 0}},
      {a, 0, 1000, 1, {0, 400}},    // fresh start: number 0 and stage 1's record
      {0, 1, 100, 2, {1, 900}},     // id 0 is answered ...
      {c, 1, 450, 2, {2, 900}},     // ... but its 100 was not stored
      {c, 1, 400, 2, {1, 900}},     // a tie shares the rank
      {a, 14, 60000, 1, {1, 400}},  // the last stage wraps to the first
      {b, 13, 3, 1, {1, 400}},      // a special goal past the last stage also goes to 1
      {a, 13, 4, 14, {2, 60000}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Report(s.id, s.cleared, s.time, s.next), s.expected)
        << "id " << s.id << " cleared " << s.cleared << " in " << s.time << " next " << s.next;
  }
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM clears"), 11);
  EXPECT_EQ(CountRows("SELECT time FROM best_times WHERE player_id = 2 AND stage = 1"), 400);
  EXPECT_EQ(CountRows("SELECT time FROM best_times WHERE player_id = 3 AND stage = 1"), 400);

  // The leaderboard command reads the same file.
  const std::string command = ServerExecutable() + " top --db " + Db() + " --stage 1 --limit 2";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "stage 1\nrank     id  time      how\n   1      2  0:04.00   reported\n   1      3  0:04.00   reported\n");
}

TEST_F(ScoreExchangeTest, ClearsFromUnregisteredIdsAreAnsweredButNotStored) {
  EXPECT_EQ(Report(0, 3, 200, 4), (Answer{1, 0}));
  EXPECT_EQ(Report(321, 3, 200, 4), (Answer{1, 0}));
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM clears"), 0);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM best_times"), 0);
}

TEST_F(ScoreExchangeTest, RestartKeepsEveryIdAndTime) {
  const std::uint16_t a = Hello(0), b = Hello(0);
  EXPECT_EQ(Report(a, 5, 800, 6), (Answer{1, 0}));
  EXPECT_EQ(Report(b, 6, 700, 7), (Answer{1, 0}));
  EXPECT_EQ(server_.Stop(), 0);  // SIGTERM ends it cleanly
  StartServer();
  EXPECT_EQ(Hello(a), a);
  EXPECT_EQ(Hello(b), b);
  EXPECT_EQ(Hello(0), 3);
  EXPECT_EQ(Report(b, 5, 900, 6), (Answer{2, 700}));
  EXPECT_EQ(Report(a, 4, 100, 5), (Answer{1, 800}));
}

TEST_F(ScoreExchangeTest, NoReplyWhenEveryIdIsTaken) {
  EXPECT_EQ(server_.Stop(), 0);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/scores.db").c_str(), &db), SQLITE_OK);
    const char* fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65535) "
        "INSERT INTO players(id, registered_at) SELECT i, 0 FROM n";
    EXPECT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  StartServer();
  EXPECT_EQ(Hello(0), 0);  // the client keeps what it had
  EXPECT_EQ(Hello(77), 77);
  const RawOutcome raw = RawExchange(server_.port(), Words({8, 0, 0, -1}), 64, kReplyWaitMs);
  EXPECT_TRUE(raw.closedByServer);
  EXPECT_TRUE(raw.reply.empty());
}

// Requests the game cannot send: no reply, the connection closed, nothing stored.
TEST_F(ScoreExchangeTest, RejectsMalformedRequestsWithoutReplyOrRow) {
  ASSERT_EQ(Hello(0), 1);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> trailing = Words({14, 1, 1, 1, 300, 2, -1});
  trailing.push_back(9);
  const Case cases[] = {
      {"cleared 15", Words({14, 1, 1, 15, 300, 1, -1})},
      {"cleared -1", Words({14, 1, 1, -1, 300, 1, -1})},
      {"next 0", Words({14, 1, 1, 1, 300, 0, -1})},
      {"next 15", Words({14, 1, 1, 12, 300, 15, -1})},
      {"next two on", Words({14, 1, 1, 1, 300, 3, -1})},
      {"fresh start to stage 2", Words({14, 1, 1, 0, 300, 2, -1})},
      {"time 60001", Words({14, 1, 1, 1, 60001, 2, -1})},
      {"no end mark", Words({14, 1, 1, 1, 300, 2, 0})},
      {"hello length, result body", Words({8, 1, 1, 1, 300, 2, -1})},
      {"length 0", Words({0, 1, 1, 1, 300, 2, -1})},
      {"length 12", Words({12, 1, 1, 1, 300, -1})},
      {"a byte past the request", trailing},
      {"text", std::vector<std::uint8_t>{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
  };
  for (const Case& c : cases) {
    const RawOutcome raw = RawExchange(server_.port(), c.bytes, c.bytes.size(), kReplyWaitMs);
    EXPECT_TRUE(raw.connected) << c.what;
    EXPECT_TRUE(raw.closedByServer) << c.what;
    EXPECT_TRUE(raw.reply.empty()) << c.what;
  }
  // The server is still there and answers the game.
  EXPECT_EQ(Report(1, 1, 300, 2), (Answer{1, 0}));
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM clears"), 1);
  EXPECT_EQ(CountRows("SELECT COUNT(*) FROM players"), 1);
}

TEST_F(ScoreExchangeTest, AnswersRequestsArrivingOneByteAtATime) {
  const RawOutcome hello = RawExchange(server_.port(), Words({8, 0, 0, -1}), 1, kReplyWaitMs);
  EXPECT_EQ(hello.reply, Words({6, 0, 1}));
  const RawOutcome result = RawExchange(server_.port(), Words({14, 1, 1, 2, 250, 3, -1}), 1, kReplyWaitMs);
  EXPECT_EQ(result.reply, Words({10, 1, 0, 1, 0}));
  EXPECT_TRUE(result.closedByServer);
}

TEST_F(ScoreExchangeTest, ClosesSilentAndUnfinishedConnectionsAtTheirDeadline) {
  // Short deadlines, so that the test need not wait out the real ones.
  ASSERT_EQ(server_.Stop(), 0);
  std::vector<std::string> options = kNoAddressLimits;
  options.insert(options.end(), {"--silent-ms", "100", "--request-ms", "300"});
  StartServer(options);
  for (const auto& bytes : {std::vector<std::uint8_t>{}, Words({14, 1, 1})}) {
    const RawOutcome raw = RawExchange(server_.port(), bytes, 64, kBeyondDeadlineMs);
    EXPECT_TRUE(raw.closedByServer) << bytes.size() << " bytes sent";
    EXPECT_TRUE(raw.reply.empty());
  }
}

}  // namespace
