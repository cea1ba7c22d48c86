// sqlite_schema.cpp -- brings an SQLite score file to this server's schema version, in one transaction.
#include "server/store/sqlite/sqlite_schema.h"

#include <cstdio>

#include "server/store/score_schema.h"

namespace {

// An empty table reads as version 0, so a file whose version table was just created runs the steps
// from 0 up.
bool ReadSchemaVersion(sqlite3* db, int* version, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  const int rc = sqlite3_step(statement);
  *version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

}  // namespace

bool ExecSqlite(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error != nullptr) {
      *error = message != nullptr ? message : sqlite3_errmsg(db);
    }
    // sqlite3_exec allocated this text, so it is freed here, after *error has its own copy.
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool MigrateSqliteSchema(sqlite3* db, std::string* error) {
  const int schemaVersion = SchemaVersion(SqlDialect::kSqlite);
  // IMMEDIATE takes the write lock before the version is read, so two processes opening one file
  // cannot both run the same steps.
  if (!ExecSqlite(db, "BEGIN IMMEDIATE", error)) {
    return false;
  }
  int version = 0;
  bool ok = ExecSqlite(db, kCreateSchemaVersionTable, error) && ReadSchemaVersion(db, &version, error);
  if (ok && version > schemaVersion) {
    char text[128];
    std::snprintf(text, sizeof text, "database schema %d is newer than this server's %d", version, schemaVersion);
    *error = text;
    ok = false;
  }
  // From version 2 to a schema of 4 this runs steps 2 and 3; an empty step does nothing but still
  // counts towards the version.
  for (int step = version; ok && step < schemaVersion; ++step) {
    const std::string text = MigrationStep(SqlDialect::kSqlite, step);
    ok = text.empty() || ExecSqlite(db, text.c_str(), error);
  }
  // Deleting first keeps the table at one row, whether it was empty or held the old number.
  if (ok && version < schemaVersion) {
    char sql[96];
    std::snprintf(sql, sizeof sql, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (%d)", schemaVersion);
    ok = ExecSqlite(db, sql, error);
  }
  if (!ok) {
    // The null error keeps the message of the failure that led here.
    ExecSqlite(db, "ROLLBACK", nullptr);
    return false;
  }
  return ExecSqlite(db, "COMMIT", error);
}
