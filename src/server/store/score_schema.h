// score_schema.h -- the score database's tables and migrations, written once for SQLite and PostgreSQL.
#pragma once

#include <string>

enum class SqlDialect { kSqlite, kPostgres };

// Both stores keep their version in this one-row table, created before anything is read.
inline constexpr const char* kCreateSchemaVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)";

// Step i brings a database from version i to i + 1. A dialect's schema ends with the last step
// it has: both at version 4 (the free ids and best-time counts of step 3 that let several
// processes share one database exist in PostgreSQL alone).
int SchemaVersion(SqlDialect dialect);

// The text of step `step` (0-based, below SchemaVersion) in the dialect's words; it may hold
// several statements. Empty for a step the dialect does not have.
std::string MigrationStep(SqlDialect dialect, int step);
