// sqlite_leaderboard_reader.h -- the web side's own read-only connection to the SQLite score file.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "server/store/leaderboard_reader.h"

// In WAL mode this connection reads a consistent snapshot beside the committer's writes, and
// neither waits for the other.
class CSqliteLeaderboardReader final : public CLeaderboardReader {
 public:
  CSqliteLeaderboardReader() = default;
  ~CSqliteLeaderboardReader() override;
  CSqliteLeaderboardReader(const CSqliteLeaderboardReader&) = delete;
  CSqliteLeaderboardReader& operator=(const CSqliteLeaderboardReader&) = delete;

  bool Open(const std::string& path, std::string* error);
  bool ReadSchemaVersion(int* version) override;
  ReadOutcome ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) override;

  // The reader's statements (public only for the table of their SQL).
  enum Statement {
    kBegin, kCommit, kCountStage, kCountFaster, kRows, kPlayer, kPlayerTimes, kSchemaVersion, kProof, kStatementCount
  };

 protected:
  bool Begin() override;
  void End() override;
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
};
