// sqlite_schema.h -- brings an SQLite score file to this server's schema version.
#pragma once

#include <sqlite3.h>

#include <string>

// Runs fixed SQL (several statements allowed); on failure fills *error when it is not null.
bool ExecSqlite(sqlite3* db, const char* sql, std::string* error);

// Creates the tables of a new file, or runs the steps an older file lacks, in one transaction so
// that a crash mid-way leaves the old schema. Refuses a file whose schema is newer than this server's.
bool MigrateSqliteSchema(sqlite3* db, std::string* error);
