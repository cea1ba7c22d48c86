// score_postgres_test.cpp -- two server processes sharing one PostgreSQL: ids and ranks stay right.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "new_id_gate.h"
#include "postgres_cluster.h"
#include "server/score_store.h"
#include "server_process.h"

namespace {

constexpr int kThreads = 4;
constexpr int kHellosPerThread = 40;
constexpr int kReplyWaitMs = 5000;

std::uint16_t ReplyWord(const RawOutcome& raw, std::size_t index) {
  return static_cast<std::uint16_t>(raw.reply[index * 2] | (raw.reply[index * 2 + 1] << 8));
}

TEST(ScorePostgresTest, TwoServersRegisterDistinctIdsAndShareRanks) {
  const std::string bin = FindPostgresBin();
  if (bin.empty()) {
    GTEST_SKIP() << "PostgreSQL server binaries (initdb, pg_ctl) are not installed; Debian package: postgresql";
  }
  PostgresCluster cluster(bin);
  std::string why;
  ASSERT_TRUE(cluster.Start(&why)) << why;

  TempDir logs;
  ServerProcess servers[2];
  ASSERT_TRUE(servers[0].Start(cluster.Url(), logs.path() + "/a.log", &why)) << why;
  ASSERT_TRUE(servers[1].Start(cluster.Url(), logs.path() + "/b.log", &why)) << why;

  std::mutex idsMutex;
  std::vector<int> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kHellosPerThread; ++i) {
        const RawOutcome raw = RawExchange(servers[(t + i) % 2].port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs);
        if (raw.reply.size() == 6 && ReplyWord(raw, 0) == 6 && ReplyWord(raw, 1) == 0) {
          std::lock_guard<std::mutex> lock(idsMutex);
          ids.push_back(ReplyWord(raw, 2));
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();

  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kHellosPerThread)) << "some hellos got no id";
  std::sort(ids.begin(), ids.end());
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
  std::unique_ptr<CScoreStore> store = OpenScoreStore(cluster.Url(), &error);
  ASSERT_TRUE(store) << error;
  const auto held = static_cast<std::uint16_t>(kThreads * kHellosPerThread);
  ExpectStoreHonoursNewIdGate(*store, 3, held + 1, 60000);
}

}  // namespace
