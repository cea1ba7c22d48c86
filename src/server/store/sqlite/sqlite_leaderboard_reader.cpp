// sqlite_leaderboard_reader.cpp -- the web side's own read-only connection to the SQLite score file.
#include "server/store/sqlite/sqlite_leaderboard_reader.h"

#include <cstddef>
#include <iterator>

#include "server/store/sqlite/sqlite_ranking.h"

namespace {

using Statement = CSqliteLeaderboardReader::Statement;

struct StatementText {
  Statement id;
  const char* sql;
};

// Entry i is statement i: the static_assert below refuses a table whose order drifts from the enum.
constexpr StatementText kStatements[] = {
    {Statement::kBegin, "BEGIN"},
    {Statement::kCommit, "COMMIT"},
    {Statement::kCountStage, "SELECT COUNT(*) FROM best_times WHERE stage = ?1"},
    {Statement::kCountFaster, kSqliteCountFaster},
    {Statement::kRows, kSqliteStageRows},
    {Statement::kPlayer, "SELECT 1 FROM players WHERE id = ?1"},
    {Statement::kPlayerTimes, "SELECT stage, time FROM best_times WHERE player_id = ?1"},
    {Statement::kSchemaVersion, "SELECT version FROM schema_version"},
    {Statement::kLastClear, kSqliteLastClear},
    {Statement::kProof, "SELECT proof FROM best_time_proofs WHERE stage = ?1 AND player_id = ?2"},
};

// A file from before proofs (top reads without migrating): every best time reported, no proof.
constexpr StatementText kBeforeProofs[] = {
    {Statement::kRows,
     "SELECT player_id, time, 0 FROM best_times WHERE stage = ?1 ORDER BY time, player_id LIMIT ?2 OFFSET ?3"},
    {Statement::kProof, "SELECT x'' WHERE 0"},
};

constexpr bool StatementsInOrder() {
  if (std::size(kStatements) != Statement::kStatementCount) return false;
  for (std::size_t i = 0; i < std::size(kStatements); ++i) {
    if (static_cast<std::size_t>(kStatements[i].id) != i) return false;
  }
  return true;
}
static_assert(StatementsInOrder(), "kStatements must list every statement once, in the enum's order");

// The writer holds its lock only for a commit; a reader that meets it waits this long at most.
constexpr int kBusyTimeoutMs = 500;
// How many virtual machine steps run between two looks at the deadline.
constexpr int kStepsPerDeadlineCheck = 1000;

}  // namespace

CSqliteLeaderboardReader::~CSqliteLeaderboardReader() {
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

int CSqliteLeaderboardReader::CheckDeadline(void* self) {
  const auto* reader = static_cast<CSqliteLeaderboardReader*>(self);
  return std::chrono::steady_clock::now() > reader->deadline_ ? 1 : 0;  // non-zero interrupts the query
}

bool CSqliteLeaderboardReader::Open(const std::string& path, std::string* error) {
  // Read-only: nothing said over HTTP can change the scores, whatever goes wrong in the code.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    *error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_stmt* probe = nullptr;
  bool proofsKept = false;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'best_time_proofs'", -1,
                         &probe, nullptr) == SQLITE_OK) {
    proofsKept = sqlite3_step(probe) == SQLITE_ROW;
  }
  sqlite3_finalize(probe);
  for (const StatementText& entry : kStatements) {
    const char* sql = entry.sql;
    for (const StatementText& older : kBeforeProofs) {
      if (!proofsKept && older.id == entry.id) sql = older.sql;
    }
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statements_[entry.id], nullptr) !=
        SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
  sqlite3_progress_handler(db_, kStepsPerDeadlineCheck, &CheckDeadline, this);
  published_ = FindPublishedRanks(path);
  return true;
}

bool CSqliteLeaderboardReader::Done(Statement which) {
  sqlite3_stmt* statement = statements_[which];
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) {
    rc = sqlite3_step(statement);
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool CSqliteLeaderboardReader::Count(Statement which, std::int64_t* count) {
  sqlite3_stmt* statement = statements_[which];
  const int rc = sqlite3_step(statement);
  *count = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_ROW;
}

bool CSqliteLeaderboardReader::ReadSchemaVersion(int* version) {
  deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
  std::int64_t value = 0;
  const bool ok = Count(kSchemaVersion, &value);
  *version = static_cast<int>(value);
  return ok;
}

bool CSqliteLeaderboardReader::ReadVersion(std::int64_t* version) {
  if (published_ != nullptr) {
    *version = published_->Version();
    return true;
  }
  deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
  return Count(kLastClear, version);
}

bool CSqliteLeaderboardReader::Begin(int attempt) {
  deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
  countPublished_ = false;
  if (!Done(kBegin)) {
    return false;
  }
  // The last attempt counts in the file, which always agrees with its own rows.
  if (published_ == nullptr || attempt + 1 >= kReadAttempts) {
    return true;
  }
  // Reading the newest clear fixes the snapshot; the ranks hold the same commit when they carry
  // its tag and do not change until End. A commit seen in the file a moment before the store
  // publishes it (or the other way round) makes the tags differ: that read counts in the file.
  std::int64_t lastClear = 0;
  if (!Count(kLastClear, &lastClear)) {
    return false;
  }
  countPublished_ = published_->StartRead(&sequence_) && published_->Version() == lastClear;
  return true;
}

bool CSqliteLeaderboardReader::End() {
  if (!Done(kCommit) && !sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return !countPublished_ || published_->Validate(sequence_);
}

bool CSqliteLeaderboardReader::CountStage(int stage, std::int64_t* count) {
  if (countPublished_) {
    *count = published_->CountStage(stage);
    return true;
  }
  sqlite3_bind_int(statements_[kCountStage], 1, stage);
  return Count(kCountStage, count);
}

bool CSqliteLeaderboardReader::CountFaster(int stage, int time, std::int64_t* count) {
  if (countPublished_) {
    *count = published_->CountFaster(stage, time);
    return true;
  }
  return CountFasterInSqlite(statements_[kCountFaster], stage, time, count);
}

bool CSqliteLeaderboardReader::ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) {
  return ReadSqliteStageRows(statements_[kRows], stage, offset, limit, rows);
}

bool CSqliteLeaderboardReader::PlayerExists(std::uint16_t id, bool* exists) {
  sqlite3_stmt* statement = statements_[kPlayer];
  sqlite3_bind_int(statement, 1, id);
  const int rc = sqlite3_step(statement);
  *exists = rc == SQLITE_ROW;
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool CSqliteLeaderboardReader::ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) {
  for (int& time : times) {
    time = -1;
  }
  sqlite3_stmt* statement = statements_[kPlayerTimes];
  sqlite3_bind_int(statement, 1, id);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const int stage = sqlite3_column_int(statement, 0);
    if (stage >= 1 && stage <= kStageCount) {
      times[stage - 1] = sqlite3_column_int(statement, 1);
    }
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

ReadOutcome CSqliteLeaderboardReader::ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
  sqlite3_stmt* statement = statements_[kProof];
  sqlite3_bind_int(statement, 1, stage);
  sqlite3_bind_int(statement, 2, id);
  const int rc = sqlite3_step(statement);
  ReadOutcome outcome = rc == SQLITE_DONE ? ReadOutcome::NotFound : ReadOutcome::Failed;
  if (rc == SQLITE_ROW) {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 0));
    const int size = sqlite3_column_bytes(statement, 0);
    if (blob != nullptr || size == 0) {
      bytes->assign(blob, blob + size);
      outcome = ReadOutcome::Found;
    }
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return outcome;
}
