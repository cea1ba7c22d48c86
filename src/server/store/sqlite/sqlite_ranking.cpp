// sqlite_ranking.cpp -- how ranks are read from an SQLite score file: the one count of faster best times, and the table's order.
#include "server/store/sqlite/sqlite_ranking.h"

// Steps a statement the caller prepared and still owns, leaving it reset with its values cleared.
// A failed step also sets *count to 0, so only the return value tells it from a stage with nobody
// faster.
bool CountFasterInSqlite(sqlite3_stmt* countFaster, int stage, int time, std::int64_t* count) {
  sqlite3_bind_int(countFaster, 1, stage);
  sqlite3_bind_int(countFaster, 2, time);
  const int rc = sqlite3_step(countFaster);
  *count = rc == SQLITE_ROW ? sqlite3_column_int64(countFaster, 0) : 0;
  sqlite3_reset(countFaster);
  sqlite3_clear_bindings(countFaster);
  return rc == SQLITE_ROW;
}

bool ReadSqliteStageRows(sqlite3_stmt* stageRows, int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) {
  sqlite3_bind_int(stageRows, 1, stage);
  // The SQL takes the limit as ?2 and the offset as ?3, the reverse of the argument order.
  sqlite3_bind_int(stageRows, 2, limit);
  sqlite3_bind_int(stageRows, 3, offset);
  int rc;
  while ((rc = sqlite3_step(stageRows)) == SQLITE_ROW) {
    LeaderboardRow row;
    row.userId = static_cast<std::uint16_t>(sqlite3_column_int(stageRows, 0));
    row.time = static_cast<std::uint16_t>(sqlite3_column_int(stageRows, 1));
    row.proven = sqlite3_column_int(stageRows, 2) != 0;
    rows->push_back(row);
  }
  sqlite3_reset(stageRows);
  sqlite3_clear_bindings(stageRows);
  // Any other code ended the loop early, and the rows appended before it stay in *rows.
  return rc == SQLITE_DONE;
}
