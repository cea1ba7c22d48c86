// server_log_test.cpp -- the score server's log lines: start, stop, rolled-back batches and the traffic summary.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "server/app/server_command.h"
#include "server/core/server_log.h"
#include "server/core/stats_summary.h"
#include "server/store/sqlite/sqlite_store.h"
#include "server/web/http_server.h"
#include "server_process.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard error goes to a file while one of these lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    std::FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  ~StderrCapture() { Restore(); }
  std::string Take() {
    Restore();
    return ReadWhole(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

TEST(ServerLogTest, SummaryLineSaysWhatHappenedSinceTheLastOne) {
  StatsSnapshot before;
  before.exchanges[0] = 5;
  before.exchanges[2] = 100;
  before.malformed = 1;
  before.commits = 40;
  StatsSnapshot now = before;
  std::string line = "untouched";
  EXPECT_FALSE(FormatStatsSummary(before, now, 0, std::chrono::seconds(60), &line)) << "a quiet minute logs nothing";
  EXPECT_EQ(line, "untouched");

  now.exchanges[0] += 2;
  now.exchanges[1] += 3;
  now.exchanges[2] += 95;
  now.malformed += 4;
  now.commits += 100;
  now.rolledBack += 1;
  now.commitBuckets[3] += 100;  // every commit between 1 and 2 ms
  ASSERT_TRUE(FormatStatsSummary(before, now, 17, std::chrono::seconds(60), &line));
  EXPECT_EQ(line,
            "quolva-server: last 60s: 100 exchanges (hello 2, fresh start 3, clear 95), 4 malformed dropped, "
            "100 commits, 1 rolled back, largest batch 17, p99 commit 1.99 ms");

  StatsSnapshot dropsOnly = before;
  dropsOnly.malformed += 2;
  EXPECT_TRUE(FormatStatsSummary(before, dropsOnly, 0, std::chrono::seconds(60), &line)) << "drops alone are traffic";
}

TEST(ServerLogTest, QuantilesInterpolateInsideTheirBucket) {
  const double bounds[kHistogramBuckets - 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
  const struct {
    std::uint64_t buckets[kHistogramBuckets];
    double q, expected;
  } cases[] = {
      {{}, 0.99, 0},                                                 // nothing observed
      {{0, 10}, 0.5, 1.5},                                           // halfway into (1, 2]
      {{10}, 0.99, 0.99},                                            // the first bucket starts at 0
      {{90, 0, 10}, 0.95, 3},                                        // into (2, 4]
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 0.99, 4096},      // the open bucket: its lower bound
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(HistogramQuantile(c.buckets, bounds, c.q), c.expected) << "q " << c.q;
  }
}

TEST(ServerLogTest, PasswordsNeverReachTheLog) {
  const struct {
    const char* url;
    const char* logged;
  } cases[] = {
      {"sqlite:/var/lib/quolva/scores.db", "sqlite:/var/lib/quolva/scores.db"},
      {"postgresql://quolva@db:5432/quolva", "postgresql://quolva@db:5432/quolva"},
      {"postgresql://quolva:s3cret@db:5432/quolva", "postgresql://quolva:***@db:5432/quolva"},
      {"postgresql://db/quolva?user=q&password=s3cret&sslmode=require",
       "postgresql://db/quolva?user=q&password=***&sslmode=require"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactDbUrl(c.url), c.logged);
}

// The web side opens its readers after the store has opened: when they fail (the database went
// away in between, its connections are used up), the line names the database without its password.
TEST(ServerLogTest, AWebSideThatCannotReadItsDatabaseLogsItWithoutThePassword) {
  ScratchDir dir;
  StderrCapture capture(dir.path() + "/stderr.log");
  CHttpServer web;
  // Nothing listens on port 1 of loopback: the reader's connection is refused at once.
  const int status = StartWebSide("127.0.0.1:0", "postgresql://quolva:s3cret@127.0.0.1:1/quolva", &web);
  const std::string log = capture.Take();
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find("web side cannot read postgresql://quolva:***@127.0.0.1:1/quolva"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST(ServerLogTest, SummaryThreadWritesOnlyWhileThereIsTraffic) {
  ScratchDir dir;
  const std::string path = dir.path() + "/summary.log";
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  CStatsSummary summary;
  summary.Start(out, std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(ReadWhole(path), "") << "no traffic, no line";
  ScoreRequest hello;
  CountExchange(hello);
  CountCommit(1, 2000000, true);
  CountCommit(9, 2000000, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  summary.Stop();
  std::fclose(out);
  const std::string log = ReadWhole(path);
  EXPECT_NE(log.find("1 exchanges (hello 1, fresh start 0, clear 0)"), std::string::npos) << log;
  EXPECT_NE(log.find("2 commits, 0 rolled back, largest batch 9"), std::string::npos) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line for one burst:\n" << log;
}

TEST(ServerLogTest, StartAndStopLinesNameAddressStoreAndSchema) {
  ScratchDir dir;
  ServerProcess server;
  std::string why;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  ASSERT_TRUE(server.Start(db, dir.path() + "/server.log", &why)) << why;
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = ReadWhole(dir.path() + "/server.log");
  const std::string start = "quolva-server: listening on 127.0.0.1:" + std::to_string(server.port()) +
                            ", up to ";
  EXPECT_NE(log.find(start), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("scores in " + db + ", schema version [1-9][0-9]*\\n"))) << log;
  EXPECT_NE(log.find("quolva-server: stopped\n"), std::string::npos) << log;
}

TEST(ServerLogTest, ABatchTheDatabaseRefusesIsLoggedAsRolledBack) {
  ScratchDir dir;
  const std::string path = dir.path() + "/scores.db";
  CSqliteScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(path, &error)) << error;
  // Another writer holds the file past the store's busy wait.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ScoreRequest hello;
  ScoreAnswer answer;
  StderrCapture capture(dir.path() + "/stderr.log");
  EXPECT_FALSE(store.AnswerBatch(std::span<const ScoreRequest>(&hello, 1), std::span<ScoreAnswer>(&answer, 1)));
  const std::string log = capture.Take();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_NE(log.find("quolva-server: batch of 1 rolled back: database is locked\n"), std::string::npos) << log;
}

}  // namespace
