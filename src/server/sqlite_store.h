// sqlite_store.h -- the embedded score store: one SQLite file in WAL mode, one transaction per batch.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/registered_ids.h"
#include "server/score_store.h"

class CSqliteScoreStore final : public CScoreStore {
 public:
  CSqliteScoreStore() = default;
  ~CSqliteScoreStore() override;
  CSqliteScoreStore(const CSqliteScoreStore&) = delete;
  CSqliteScoreStore& operator=(const CSqliteScoreStore&) = delete;

  // Opens or creates the file, migrates its schema and starts the checkpoint thread.
  bool Open(const std::string& path, std::string* error);

  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override;
  bool ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) override;

 private:
  enum Statement {
    kBegin, kCommit, kRollback, kRegister, kInsertClear, kInsertClears, kUpsertBest,
    kAllPlayers, kAllBestTimes, kLeaderboard, kStatementCount
  };
  // Clears of a batch go in by this many rows per statement; the rest one by one.
  static constexpr int kClearsPerInsert = 16;
  struct PendingClear {
    std::uint16_t id;
    std::int16_t stage;
    std::uint16_t time;
  };

  bool Answer(const ScoreRequest& request, ScoreAnswer* answer);
  bool Step(Statement which);  // runs a statement that returns no rows, then resets it
  bool InsertPendingClears();
  bool LoadFromFile();  // the registered ids and best times, after opening and after a rollback
  void CountBest(int stage, int time, int delta);
  std::int64_t CountFaster(int stage, int time) const;
  std::uint16_t RecordTime(int stage) const;
  void RunCheckpoints();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
  std::string path_;

  // Every registered id also lives here, so that neither a clear nor a registration needs a lookup:
  // this server is the file's only writer. Rebuilt from the file after a batch rolls back.
  CRegisteredIds ids_;
  // Clears of the batch being answered that still wait for their insert, and the batch's clock.
  PendingClear pending_[kClearsPerInsert] = {};
  int pendingCount_ = 0;
  std::int64_t batchSeconds_ = 0;

  // Every best time also lives here, so that a rank or a record costs no query: this server is
  // the file's only writer. Rebuilt from the file after a batch rolls back.
  static constexpr int kTimeSlots = kLongestClearTime + 1;
  std::vector<std::uint16_t> best_;     // [id * kStageCount + stage - 1]: best time + 1, 0 for none
  std::vector<std::uint32_t> atOrBelow_;  // per stage a Fenwick tree over times 0..kLongestClearTime
  std::int32_t record_[kStageCount + 1] = {};  // the fastest best time per stage, -1 for none

  // Checkpoints run on their own connection and thread so that no reply waits for one.
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;
};
