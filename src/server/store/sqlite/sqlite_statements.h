// sqlite_statements.h -- the SQLite store's prepared statements: each name beside its SQL, prepared once per file.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <string>

#include "server/store/sqlite/sqlite_ranking.h"

// Clears of a batch go in by this many rows per statement; the rest one by one.
inline constexpr int kClearsPerInsert = 16;

enum class SqliteStatement : int {
  kBegin, kCommit, kRollback, kRegister, kInsertClear, kInsertClears, kUpsertBest, kUpsertProof,
  kAllPlayers, kAllBestTimes, kStageRows, kCountFaster, kLastClear, kCount
};
inline constexpr std::size_t kSqliteStatementCount = static_cast<std::size_t>(SqliteStatement::kCount);

namespace sqlite_statements_detail {

// "INSERT INTO clears(...) VALUES (?2, ?3, ?4, ?1), (?5, ?6, ?7, ?1), ...": kClearsPerInsert rows
// of player, stage and time, all with the batch's clock in ?1. Written out here, while compiling.
constexpr auto ManyClearsText() {
  std::array<char, 64 + kClearsPerInsert * 32> text{};
  std::size_t at = 0;
  auto put = [&](const char* words) {
    while (*words != '\0') text[at++] = *words++;
  };
  auto number = [&](int value) {
    char digits[8] = {};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) text[at++] = digits[--count];
  };
  put("INSERT INTO clears(player_id, stage, time, cleared_at) VALUES ");
  for (int row = 0; row < kClearsPerInsert; ++row) {
    put(row == 0 ? "(?" : ", (?");
    number(row * 3 + 2);
    put(", ?");
    number(row * 3 + 3);
    put(", ?");
    number(row * 3 + 4);
    put(", ?1)");
  }
  return text;
}
inline constexpr auto kManyClears = ManyClearsText();
static_assert(kManyClears.back() == '\0', "the many-row insert outgrew its buffer");

}  // namespace sqlite_statements_detail

struct SqliteStatementText {
  SqliteStatement id;
  const char* sql;
};

// Entry i is statement i: the static_assert below refuses a table whose order drifts from the enum.
inline constexpr SqliteStatementText kSqliteStatements[] = {
    {SqliteStatement::kBegin, "BEGIN IMMEDIATE"},
    {SqliteStatement::kCommit, "COMMIT"},
    {SqliteStatement::kRollback, "ROLLBACK"},
    // The id comes from the ids held in memory, so registering costs the same at any fill.
    {SqliteStatement::kRegister, "INSERT INTO players(id, registered_at) VALUES (?1, ?2)"},
    {SqliteStatement::kInsertClear,
     "INSERT INTO clears(player_id, stage, time, cleared_at) VALUES (?1, ?2, ?3, ?4)"},
    {SqliteStatement::kInsertClears, sqlite_statements_detail::kManyClears.data()},
    // Most clears do not beat the player's best: those leave the row, its index and the sync alone.
    {SqliteStatement::kUpsertBest,
     "INSERT INTO best_times(player_id, stage, time) VALUES (?1, ?2, ?3) "
     "ON CONFLICT (player_id, stage) DO UPDATE SET time = excluded.time WHERE excluded.time < best_times.time"},
    // The fastest proven clear keeps its proof; a tie keeps the one proven first.
    {SqliteStatement::kUpsertProof,
     "INSERT INTO best_time_proofs(player_id, stage, time, proof) VALUES (?1, ?2, ?3, ?4) "
     "ON CONFLICT (player_id, stage) DO UPDATE SET time = excluded.time, proof = excluded.proof "
     "WHERE excluded.time < best_time_proofs.time"},
    {SqliteStatement::kAllPlayers, "SELECT id FROM players"},
    {SqliteStatement::kAllBestTimes, "SELECT player_id, stage, time FROM best_times"},
    {SqliteStatement::kStageRows, kSqliteStageRows},
    {SqliteStatement::kCountFaster, kSqliteCountFaster},
    {SqliteStatement::kLastClear, kSqliteLastClear},
};

constexpr bool SqliteStatementsInOrder() {
  if (std::size(kSqliteStatements) != kSqliteStatementCount) return false;
  for (std::size_t i = 0; i < kSqliteStatementCount; ++i) {
    if (static_cast<std::size_t>(kSqliteStatements[i].id) != i) return false;
  }
  return true;
}
static_assert(SqliteStatementsInOrder(), "kSqliteStatements must list every statement once, in the enum's order");

// Every statement of the table, prepared on one connection for its whole life.
//
// Invariants: after a successful Prepare every statement is ready; each is reset (and its values
// cleared) after every use, so none holds a read transaction or a lock between batches.
class CSqliteStatements {
 public:
  CSqliteStatements() = default;
  ~CSqliteStatements() { Finalize(); }
  CSqliteStatements(const CSqliteStatements&) = delete;
  CSqliteStatements& operator=(const CSqliteStatements&) = delete;

  // Fills *error with SQLite's message on failure.
  bool Prepare(sqlite3* db, std::string* error);
  void Finalize();

  sqlite3_stmt* operator[](SqliteStatement which) const { return statements_[static_cast<std::size_t>(which)]; }
  // Runs a statement that returns no rows (any it does are skipped), then resets it.
  bool Step(SqliteStatement which) const;

 private:
  sqlite3_stmt* statements_[kSqliteStatementCount] = {};
};
