// published_ranks_test.cpp -- the counts the SQLite store publishes after each commit: the same ranks as counting the file, and never a half-changed view.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "server/store/published_ranks.h"
#include "server/store/sqlite/sqlite_leaderboard_reader.h"
#include "server/store/sqlite/sqlite_store.h"
#include "server_process.h"
#include "store_requests.h"

namespace {

// Times where a count can go wrong: the ends of the range, each best time and its neighbours.
std::set<int> TimesToAsk(const std::vector<int>& bestTimes) {
  std::set<int> times = {0, 1, kLongestClearTime - 1, kLongestClearTime};
  for (int time : bestTimes) {
    for (int near : {time - 1, time, time + 1}) {
      if (near >= 0 && near <= kLongestClearTime) times.insert(near);
    }
  }
  return times;
}

struct MovesCase {
  const char* name;
  std::vector<BestTimeMove> moves;  // applied in one change each
};

TEST(PublishedRanksTest, CountsAgreeWithCountingEveryBestTime) {
  const MovesCase cases[] = {
      {"nothing published", {}},
      {"ties share a count", {{1, -1, 500}, {1, -1, 500}, {1, -1, 500}, {1, -1, 700}}},
      {"the ends of the range", {{2, -1, 0}, {2, -1, kLongestClearTime}, {2, -1, 1}}},
      {"improvements leave their old times", {{3, -1, 900}, {3, -1, 800}, {3, 900, 400}, {3, 800, 400}, {3, 400, 0}}},
      {"stages apart", {{1, -1, 300}, {kStageCount, -1, 200}, {kStageCount, 200, 100}}},
  };
  for (const MovesCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPublishedRanks ranks;
    ranks.Reset();
    std::multiset<int> held[kStageCount + 1];
    std::int64_t version = 0;
    for (const BestTimeMove& move : c.moves) {
      ranks.BeginChange();
      ranks.Apply(move);
      ranks.EndChange(++version);
      if (move.oldTime >= 0) held[move.stage].erase(held[move.stage].find(move.oldTime));
      held[move.stage].insert(move.newTime);
    }
    EXPECT_EQ(ranks.Version(), version);
    // What a damaged file's rows could ask: no stage, times outside the range.
    EXPECT_EQ(ranks.CountStage(0), 0);
    EXPECT_EQ(ranks.CountFaster(kStageCount + 1, 100), 0);
    EXPECT_EQ(ranks.CountFaster(1, -5), 0);
    EXPECT_EQ(ranks.CountFaster(1, 65535), static_cast<std::int64_t>(held[1].size()));
    for (int stage = 1; stage <= kStageCount; ++stage) {
      EXPECT_EQ(ranks.CountStage(stage), static_cast<std::int64_t>(held[stage].size())) << "stage " << stage;
      for (int time : TimesToAsk({held[stage].begin(), held[stage].end()})) {
        const auto faster = std::distance(held[stage].begin(), held[stage].lower_bound(time));
        EXPECT_EQ(ranks.CountFaster(stage, time), faster) << "stage " << stage << " time " << time;
      }
    }
  }
}

// A writer moves every player of a stage from one time to another in each change; a view that
// Validate accepts has them all at one time, never some here and some there.
TEST(PublishedRanksTest, AcceptedReadsNeverSeeAChangeHalfWay) {
  constexpr int kPlayers = 2000;
  constexpr int kChanges = 1000;
  CPublishedRanks ranks;
  ranks.Reset();
  ranks.BeginChange();
  for (int i = 0; i < kPlayers; ++i) ranks.Apply({1, -1, 1000});
  ranks.EndChange(1);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    int time = 1000;
    for (int change = 0; change < kChanges; ++change) {
      const int next = time == 1000 ? 1003 : 1000;
      ranks.BeginChange();
      for (int i = 0; i < kPlayers; ++i) ranks.Apply({1, static_cast<std::int16_t>(time), static_cast<std::uint16_t>(next)});
      ranks.EndChange(change + 2);
      time = next;
      // A pause between changes, for reads to start in; busy, so the writer keeps its core and
      // its next change lands in the middle of a read.
      const auto resume = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
      while (std::chrono::steady_clock::now() < resume) {
      }
    }
    done.store(true);
  });
  std::int64_t accepted = 0;
  std::int64_t torn = 0;
  while (!done.load() || accepted == 0) {
    std::uint64_t sequence = 0;
    if (!ranks.StartRead(&sequence)) continue;
    // Long enough a read that changes land inside it.
    std::int64_t atOrBelow[256];
    for (int i = 0; i < 256; ++i) atOrBelow[i] = ranks.CountFaster(1, 1001 + i % 3);
    const std::int64_t players = ranks.CountStage(1);
    if (!ranks.Validate(sequence)) continue;
    ++accepted;
    for (std::int64_t count : atOrBelow) {
      if (count != 0 && count != kPlayers) ++torn;
    }
    if (players != kPlayers) ++torn;
  }
  writer.join();
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(torn, 0);
}

struct StoreCase {
  const char* name;
  int players;
  std::vector<std::vector<ScoreRequest>> batches;  // of clears, after the players' hellos
  RankPolicy policy = RankPolicy::kAll;
};

class PublishedStoreTest : public ::testing::Test {
 protected:
  // Runs a statement of the test's own on the file and answers its single number.
  std::int64_t Number(sqlite3* db, const char* sql, int stage = 0, int time = 0) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int(statement, 1, stage);
    sqlite3_bind_int(statement, 2, time);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
  }

  ScratchDir dir_;
};

// The store's published counts, and the pages and cards read through them, against COUNT(*) over
// the file after every batch.
TEST_F(PublishedStoreTest, RanksFromThePublishedCountsEqualCountingTheFile) {
  const StoreCase cases[] = {
      {"one player, every stage empty but one", 1, {{Clear(1, 3, 900)}}},
      {"ties, then one pulls ahead", 4,
       {{Clear(1, 1, 500), Clear(2, 1, 500), Clear(3, 1, 500), Clear(4, 1, 600)}, {Clear(2, 1, 499)}}},
      {"the slowest time there is, and two goals in one frame", 3,
       {{Clear(1, 2, kLongestClearTime), Clear(2, 2, 0), Clear(3, 2, 1)}, {Clear(2, 2, kLongestClearTime)}}},
      {"slower clears and improvements in one batch", 3,
       {{Clear(1, 5, 800), Clear(1, 5, 900), Clear(1, 5, 700), Clear(2, 5, 700), Clear(3, kStageCount, 650)},
        {Clear(3, kStageCount, 651), Clear(3, kStageCount, 640)}}},
      // Only proofs move the best times here, and a batch of proofs alone stores no clear.
      {"proven only: batches of proofs alone", 3,
       {{Clear(1, 1, 500), Clear(2, 1, 400)}, {ProvenClear(1, 1, 500)},
        {ProvenClear(2, 1, 400), ProvenClear(3, 1, 450)}, {Clear(3, 1, 200), ProvenClear(1, 1, 300)}},
       RankPolicy::kProven},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path() + "/" + std::to_string(&c - cases) + ".db";
    CSqliteScoreStore store(c.policy);
    std::string error;
    ASSERT_TRUE(store.Open(path, &error)) << error;
    std::vector<ScoreAnswer> answers(static_cast<std::size_t>(c.players));
    ASSERT_TRUE(store.AnswerBatch(std::vector<ScoreRequest>(static_cast<std::size_t>(c.players), Hello(0)), answers));
    CSqliteLeaderboardReader reader;
    ASSERT_TRUE(reader.Open(path, &error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::shared_ptr<const CPublishedRanks> ranks = FindPublishedRanks(path);
    ASSERT_NE(ranks, nullptr);
    for (const std::vector<ScoreRequest>& batch : c.batches) {
      answers.assign(batch.size(), ScoreAnswer{});
      ASSERT_TRUE(store.AnswerBatch(batch, answers));
      EXPECT_EQ(ranks->Version(), Number(db, "SELECT MAX(seq) FROM clears"));
      for (int stage = 1; stage <= kStageCount; ++stage) {
        SCOPED_TRACE(stage);
        const std::int64_t players = Number(db, "SELECT COUNT(*) FROM best_times WHERE stage = ?1", stage);
        EXPECT_EQ(ranks->CountStage(stage), players);
        std::vector<int> times;
        for (int id = 1; id <= c.players; ++id) times.push_back(static_cast<int>(Number(db, "SELECT COALESCE(MAX(time), 0) FROM best_times WHERE stage = ?1 AND player_id = ?2", stage, id)));
        for (int time : TimesToAsk(times)) {
          EXPECT_EQ(ranks->CountFaster(stage, time),
                    Number(db, "SELECT COUNT(*) FROM best_times WHERE stage = ?1 AND time < ?2", stage, time))
              << "time " << time;
        }
        StagePage page;
        ASSERT_TRUE(reader.ReadStagePage(stage, 0, 10, &page));
        EXPECT_EQ(page.players, players);
        for (const LeaderboardRow& row : page.rows) {
          EXPECT_EQ(row.rank, 1 + Number(db, "SELECT COUNT(*) FROM best_times WHERE stage = ?1 AND time < ?2", stage, row.time));
        }
      }
      for (int id = 1; id <= c.players; ++id) {
        PlayerCard card;
        ASSERT_EQ(reader.ReadPlayer(static_cast<std::uint16_t>(id), &card), ReadOutcome::Found);
        for (int stage = 1; stage <= kStageCount; ++stage) {
          const PlayerStage& entry = card.stages[stage - 1];
          EXPECT_EQ(entry.players, Number(db, "SELECT COUNT(*) FROM best_times WHERE stage = ?1", stage));
          if (entry.cleared) {
            EXPECT_EQ(entry.rank, 1 + Number(db, "SELECT COUNT(*) FROM best_times WHERE stage = ?1 AND time < ?2", stage, entry.time));
          }
        }
      }
    }
    sqlite3_close(db);
  }
}

}  // namespace
