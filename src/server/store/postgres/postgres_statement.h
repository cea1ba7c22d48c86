// postgres_statement.h -- one statement on a PostgreSQL connection, its failure written to stderr under the caller's name.
#pragma once

#include <libpq-fe.h>

// `who` names the connection in the message: "postgresql" for the store, "web: postgresql" for
// the leaderboard's reader.

// Fixed text only (it may hold several statements, as a migration does); true when it ran.
bool RunPostgresCommand(PGconn* conn, const char* sql, const char* who);

// The statement with its values as text parameters: its result when the status is `expected`
// (the caller clears it), else null.
PGresult* RunPostgresQuery(PGconn* conn, const char* sql, int count, const char* const* values,
                           ExecStatusType expected, const char* who);
