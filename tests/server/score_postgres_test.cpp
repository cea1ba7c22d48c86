// score_postgres_test.cpp -- two server processes sharing one PostgreSQL: ids and ranks stay right.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "new_id_gate.h"
#include "postgres_cluster.h"
#include "server/store/open_store.h"
#include "server/store/postgres/postgres_ranking.h"
#include "server/store/score_store.h"
#include "server_process.h"

namespace {

constexpr int kThreads = 4;
constexpr int kHellosPerThread = 40;
constexpr int kReplyWaitMs = 5000;

std::uint16_t ReplyWord(const RawOutcome& raw, std::size_t index) {
  return static_cast<std::uint16_t>(raw.reply[index * 2] | (raw.reply[index * 2 + 1] << 8));
}

// kThreads clients, each sending hellos with id 0 to the two servers in turn; the ids handed out, sorted.
std::vector<int> RegisterConcurrently(ServerProcess (&servers)[2], int hellosPerThread) {
  std::mutex idsMutex;
  std::vector<int> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < hellosPerThread; ++i) {
        const RawOutcome raw = RawExchange(servers[(t + i) % 2].port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs);
        if (raw.reply.size() == 6 && ReplyWord(raw, 0) == 6 && ReplyWord(raw, 1) == 0) {
          std::lock_guard<std::mutex> lock(idsMutex);
          ids.push_back(ReplyWord(raw, 2));
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// SQL through a connection of the test's own; false with the message in *error on failure.
bool Exec(const std::string& url, const std::string& sql, std::string* error) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) *error = PQerrorMessage(conn);
  PQclear(result);
  PQfinish(conn);
  return ok;
}

long Number(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  const long value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0)
                         ? std::atol(PQgetvalue(result, 0, 0))
                         : -1;
  PQclear(result);
  PQfinish(conn);
  return value;
}

// Every line of the plan of the last statement of sql (run in one session).
std::string PlanText(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  std::string plan;
  for (int i = 0; PQresultStatus(result) == PGRES_TUPLES_OK && i < PQntuples(result); ++i) {
    plan += PQgetvalue(result, i, 0);
    plan += "\n";
  }
  if (plan.empty()) plan = PQerrorMessage(conn);
  PQclear(result);
  PQfinish(conn);
  return plan;
}

// The tables as the first release of the server made them, at schema version 1.
constexpr const char* kFirstSchema =
    "CREATE TABLE schema_version(version INTEGER NOT NULL);"
    "INSERT INTO schema_version VALUES (1);"
    "CREATE TABLE players("
    "  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535),"
    "  registered_at TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE clears("
    "  seq BIGSERIAL PRIMARY KEY,"
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  cleared_at TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE best_times("
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  PRIMARY KEY (player_id, stage));"
    "CREATE INDEX best_times_by_stage ON best_times(stage, time);";

class ScorePostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = FindPostgresBin();
    if (bin.empty()) {
      GTEST_SKIP() << "PostgreSQL server binaries (initdb, pg_ctl) are not installed; Debian package: postgresql";
    }
    cluster_ = std::make_unique<PostgresCluster>(bin);
    std::string why;
    ASSERT_TRUE(cluster_->Start(&why)) << why;
  }

  std::unique_ptr<PostgresCluster> cluster_;
  ScratchDir logs_;
};

// Ids taken, with holes, by an earlier life of the service: two servers fill the holes first,
// lowest first, never the same id twice, and answer nothing once every id is taken.
TEST_F(ScorePostgresTest, TwoServersFillTheHolesLowestFirstAndStopWhenFull) {
  const std::string url = cluster_->Url();
  std::string why;
  ServerProcess servers[2];
  ASSERT_TRUE(servers[0].Start(url, logs_.path() + "/a.log", &why)) << why;
  ASSERT_TRUE(servers[1].Start(url, logs_.path() + "/b.log", &why)) << why;
  ASSERT_TRUE(Exec(url,
                   "INSERT INTO players(id) SELECT i FROM generate_series(1, 2000) i "
                   "WHERE i NOT IN (3, 64, 65, 100, 1000, 1999)",
                   &why))
      << why;

  const std::vector<int> ids = RegisterConcurrently(servers, 3);
  EXPECT_EQ(ids, (std::vector<int>{3, 64, 65, 100, 1000, 1999, 2001, 2002, 2003, 2004, 2005, 2006}));

  ASSERT_TRUE(Exec(url, "INSERT INTO players(id) SELECT i FROM generate_series(2007, 65535) i WHERE i <> 40000", &why))
      << why;
  EXPECT_EQ(RegisterConcurrently(servers, 2), (std::vector<int>{40000}));
  for (ServerProcess& server : servers) {
    const RawOutcome raw = RawExchange(server.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs);
    EXPECT_TRUE(raw.closedByServer);
    EXPECT_TRUE(raw.reply.empty());
    EXPECT_EQ(RawExchange(server.port(), Words({8, 0, 65535, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 65535}));
  }
  EXPECT_EQ(Number(url, "SELECT COUNT(*) FROM free_ids"), 0);
  EXPECT_EQ(servers[0].Stop(), 0);
  EXPECT_EQ(servers[1].Stop(), 0);
}

// A database as the first release of the server left it, with players, holes and tied best times.
TEST_F(ScorePostgresTest, MigratesTheFirstSchemaKeepingIdsAndRanks) {
  const std::string url = cluster_->Url();
  std::string why;
  ASSERT_TRUE(Exec(url,
                   std::string(kFirstSchema) +
                   "INSERT INTO players(id) SELECT i FROM generate_series(1, 900) i WHERE i NOT IN (2, 500);"
                   "INSERT INTO best_times SELECT id, 1 + id % 3, 200 + id % 97 * 4 FROM players;",
                   &why))
      << why;

  ServerProcess server;
  ASSERT_TRUE(server.Start(url, logs_.path() + "/server.log", &why)) << why;
  EXPECT_EQ(RawExchange(server.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 2}));
  EXPECT_EQ(RawExchange(server.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 500}));
  EXPECT_EQ(RawExchange(server.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 901}));
  // Ranks from the counts the migration built: one more than the best times strictly faster.
  for (int time : {0, 200, 201, 255, 256, 257, 400, 584, 585, 10000}) {
    const long faster = Number(url, "SELECT COUNT(*) FROM best_times WHERE stage = 2 AND time < " + std::to_string(time));
    const RawOutcome raw = RawExchange(server.port(), Words({14, 1, 0, 2, time, 3, -1}), 14, kReplyWaitMs);
    ASSERT_EQ(raw.reply.size(), 10u);
    EXPECT_EQ(ReplyWord(raw, 3), faster + 1) << "time " << time;
  }
  EXPECT_EQ(Number(url,
                   "SELECT COUNT(*) FROM (SELECT stage, time, COUNT(*) AS players FROM best_times GROUP BY stage, time) b "
                   "FULL JOIN (SELECT * FROM best_time_counts WHERE players <> 0) c USING (stage, time) "
                   "WHERE b.players IS DISTINCT FROM c.players"),
            0);
  EXPECT_EQ(server.Stop(), 0);

  // A schema newer than this server's is left alone: the server does not start on it.
  ASSERT_TRUE(Exec(url, "UPDATE schema_version SET version = version + 1000", &why)) << why;
  ServerProcess newer;
  EXPECT_FALSE(newer.Start(url, logs_.path() + "/newer.log", &why));
  EXPECT_NE(why.find("newer"), std::string::npos) << why;
}

TEST_F(ScorePostgresTest, TwoServersRegisterDistinctIdsAndShareRanks) {
  std::string why;
  ScratchDir logs;
  ServerProcess servers[2];
  ASSERT_TRUE(servers[0].Start(cluster_->Url(), logs.path() + "/a.log", &why)) << why;
  ASSERT_TRUE(servers[1].Start(cluster_->Url(), logs.path() + "/b.log", &why)) << why;

  std::vector<int> ids = RegisterConcurrently(servers, kHellosPerThread);
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kHellosPerThread)) << "some hellos got no id";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(ids[i], static_cast<int>(i + 1)) << "ids must be distinct and the lowest free ones";
  }
  // Each server knows the ids the other one gave out.
  EXPECT_EQ(RawExchange(servers[0].port(), Words({8, 0, 2, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 2}));
  EXPECT_EQ(RawExchange(servers[1].port(), Words({8, 0, 1, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 1}));

  // Clears reported to either server are ranked together.
  const struct {
    int server, id, stage, time, next;
    std::vector<std::uint8_t> reply;
  } clears[] = {
      {0, 1, 3, 500, 4, Words({10, 1, 0, 1, 0})},
      {1, 2, 3, 400, 4, Words({10, 1, 0, 1, 0})},
      {0, 3, 3, 450, 6, Words({10, 1, 0, 2, 0})},
      {1, 4, 4, 900, 5, Words({10, 1, 0, 1, 0})},
      {0, 5, 2, 100, 3, Words({10, 1, 0, 1, 400})},
      {1, 0, 0, 0, 1, Words({10, 1, 0, 0, 0})},
      // Time 0 (two goals in one frame) is answered but kept as no best time.
      {0, 6, 7, 0, 8, Words({10, 1, 0, 1, 0})},
      {1, 7, 7, 300, 8, Words({10, 1, 0, 1, 0})},
      {0, 8, 6, 200, 7, Words({10, 1, 0, 1, 300})},
  };
  for (const auto& c : clears) {
    EXPECT_EQ(RawExchange(servers[c.server].port(), Words({14, 1, c.id, c.stage, c.time, c.next, -1}), 14,
                          kReplyWaitMs).reply,
              c.reply)
        << "id " << c.id << " stage " << c.stage;
  }
  EXPECT_EQ(servers[0].Stop(), 0);
  EXPECT_EQ(servers[1].Stop(), 0);

  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore(cluster_->Url(), &error);
  ASSERT_TRUE(store) << error;
  const auto held = static_cast<std::uint16_t>(kThreads * kHellosPerThread);
  ExpectStoreHonoursNewIdGate(*store, 3, held + 1, 60000);
}

// A database written by a server that kept times of 0: the next server to start drops them.
TEST_F(ScorePostgresTest, StartingOnAnOlderDatabaseDropsStoredBestTimesOfZero) {
  std::string why;
  ScratchDir logs;
  ASSERT_TRUE(cluster_->Sql(std::string(kFirstSchema) +
                            "INSERT INTO players(id) VALUES (1), (2);"
                            "INSERT INTO best_times(player_id, stage, time) VALUES (1, 5, 0);"));
  ServerProcess server;
  ASSERT_TRUE(server.Start(cluster_->Url(), logs.path() + "/b.log", &why)) << why;
  EXPECT_EQ(RawExchange(server.port(), Words({14, 1, 2, 4, 100, 5, -1}), 14, kReplyWaitMs).reply,
            Words({10, 1, 0, 1, 0}))
      << "stage 5 has no record";
  EXPECT_EQ(RawExchange(server.port(), Words({14, 1, 2, 5, 250, 6, -1}), 14, kReplyWaitMs).reply,
            Words({10, 1, 0, 1, 0}))
      << "nobody is faster on stage 5";
  EXPECT_EQ(server.Stop(), 0);
}

// A deep page of a stage steps along an index in the table's order; sorting the stage first would
// cost a page the whole stage. (With scans of the whole table ruled out, since a test's few rows
// would be scanned either way.)
TEST_F(ScorePostgresTest, StageRowsComeStraightFromAnIndexInTableOrder) {
  const std::string url = cluster_->Url();
  std::string error;
  ASSERT_TRUE(OpenScoreStore(url, &error)) << error;
  const std::string plan = PlanText(url, std::string("SET enable_seqscan = off; SET enable_bitmapscan = off; "
                                                     "PREPARE stage_rows AS ") +
                                             kPostgresStageRows + "; EXPLAIN EXECUTE stage_rows(14, 50, 24950)");
  EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  EXPECT_NE(plan.find("best_times_by_rank"), std::string::npos) << plan;
}

// top only reads: a database without the tables is an error and is left without them, and an
// older store is listed as it is, not brought to this server's schema.
TEST_F(ScorePostgresTest, TopListsAStageWithoutMigrating) {
  const std::string url = cluster_->Url();
  const CommandOutcome bare = RunServerCommandLine({"top", "--db", url, "--stage", "3"}, logs_.path());
  EXPECT_EQ(bare.code, 1);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("quolva-server: cannot read the leaderboard from " + url + "\n"), std::string::npos)
      << bare.err;
  EXPECT_EQ(Number(url, "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'"), 0) << "top made tables";

  ASSERT_TRUE(cluster_->Sql(std::string(kFirstSchema) +
                            "INSERT INTO players(id) VALUES (1), (2);"
                            "INSERT INTO best_times(player_id, stage, time) VALUES (1, 3, 450), (2, 3, 300);"));
  const CommandOutcome listed = RunServerCommandLine({"top", "--db", url, "--stage", "3"}, logs_.path());
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(listed.out, "stage 3\nrank     id  time      how\n   1      2  0:03.00   reported\n   2      1  0:04.50   reported\n");
  EXPECT_EQ(Number(url, "SELECT version FROM schema_version"), 1) << "top migrated the database";
}

}  // namespace
