// sqlite_statements.cpp -- preparing, stepping and finalizing the SQLite store's statements.
#include "server/store/sqlite/sqlite_statements.h"

#include <cassert>

// On failure the statements prepared so far stay in their slots and the rest stay null, which
// Finalize accepts.
bool CSqliteStatements::Prepare(sqlite3* db, std::string* error) {
  for (const SqliteStatementText& entry : kSqliteStatements) {
    sqlite3_stmt** slot = &statements_[static_cast<std::size_t>(entry.id)];
    assert(*slot == nullptr && "statements are prepared once per connection");
    if (sqlite3_prepare_v3(db, entry.sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

void CSqliteStatements::Finalize() {
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    // The null makes a second Finalize, such as the destructor's, do nothing, and lets Prepare's
    // assert pass again.
    statement = nullptr;
  }
}

bool CSqliteStatements::Step(SqliteStatement which) const {
  sqlite3_stmt* statement = (*this)[which];
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) {
    rc = sqlite3_step(statement);
  }
  // The reset keeps bound values, so they are cleared separately; rc already holds the outcome.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}
