// sqlite_leaderboard_reader.h -- the web side's own read-only connection to the SQLite score file.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/store/leaderboard_reader.h"
#include "server/store/published_ranks.h"

// In WAL mode this connection reads a consistent snapshot beside the committer's writes, and
// neither waits for the other. When the store writing the file runs in this process, counts come
// from its published ranks whenever they hold the snapshot's commit (the same newest clear), and
// from the file otherwise: a rank is then a tree walk instead of a count over the stage's index.
class CSqliteLeaderboardReader final : public CLeaderboardReader {
 public:
  CSqliteLeaderboardReader() = default;
  ~CSqliteLeaderboardReader() override;
  CSqliteLeaderboardReader(const CSqliteLeaderboardReader&) = delete;
  CSqliteLeaderboardReader& operator=(const CSqliteLeaderboardReader&) = delete;

  bool Open(const std::string& path, std::string* error);
  bool ReadSchemaVersion(int* version) override;
  // The published ranks' tag when the file's writer runs in this process, else the file's newest clear.
  bool ReadVersion(std::int64_t* version) override;
  ReadOutcome ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) override;

  // The reader's statements (public only for the table of their SQL).
  enum Statement {
    kBegin, kCommit, kCountStage, kCountFaster, kRows, kPlayer, kPlayerTimes, kSchemaVersion, kLastClear,
    kProof, kStatementCount
  };

 protected:
  bool Begin(int attempt) override;
  bool End() override;
  bool CountStage(int stage, std::int64_t* count) override;
  bool CountFaster(int stage, int time, std::int64_t* count) override;
  bool ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) override;
  bool PlayerExists(std::uint16_t id, bool* exists) override;
  bool ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) override;

 private:
  bool Done(Statement which);  // runs a statement without rows to its end and resets it
  bool Count(Statement which, std::int64_t* count);
  static int CheckDeadline(void* self);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
  std::chrono::steady_clock::time_point deadline_{};
  std::shared_ptr<const CPublishedRanks> published_;  // null: nobody in this process writes the file
  bool countPublished_ = false;  // this transaction counts from published_, read at sequence_
  std::uint64_t sequence_ = 0;
};
