// postgres_statement.cpp -- one statement on a PostgreSQL connection, its failure written to stderr under the caller's name.
#include "server/store/postgres/postgres_statement.h"

#include <cstdio>

// Runs SQL synchronously on the caller's connection and turns any unexpected status into a logged
// failure; the command form clears its result, while the query form passes a successful one on.
bool RunPostgresCommand(PGconn* conn, const char* sql, const char* who) {
  PGresult* result = PQexec(conn, sql);
  // PQexec returns the last statement's result, so text ending in a SELECT counts as failed even
  // when it ran.
  const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) {
    std::fprintf(stderr, "quolva-server: %s: %s", who, PQerrorMessage(conn));
  }
  PQclear(result);
  return ok;
}

PGresult* RunPostgresQuery(PGconn* conn, const char* sql, int count, const char* const* values,
                           ExecStatusType expected, const char* who) {
  // Null types let the server infer each parameter's; the final 0 asks for text results, which
  // Open's atoi needs.
  PGresult* result = PQexecParams(conn, sql, count, nullptr, values, nullptr, nullptr, 0);
  if (result == nullptr || PQresultStatus(result) != expected) {
    std::fprintf(stderr, "quolva-server: %s: %s", who, PQerrorMessage(conn));
    // PQclear accepts null, so both failure cases can share this path.
    PQclear(result);
    return nullptr;
  }
  return result;
}
