// postgres_statement.cpp -- one statement on a PostgreSQL connection, its failure written to stderr under the caller's name.
#include "server/store/postgres/postgres_statement.h"

#include <cstdio>
#include <cstdlib>

bool RunPostgresCommand(PGconn* conn, const char* sql, const char* who) {
  PGresult* result = PQexec(conn, sql);
  const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) {
    std::fprintf(stderr, "quolva-server: %s: %s", who, PQerrorMessage(conn));
  }
  PQclear(result);
  return ok;
}

PGresult* RunPostgresQuery(PGconn* conn, const char* sql, int count, const char* const* values,
                           ExecStatusType expected, const char* who) {
  PGresult* result = PQexecParams(conn, sql, count, nullptr, values, nullptr, nullptr, 0);
  if (result == nullptr || PQresultStatus(result) != expected) {
    std::fprintf(stderr, "quolva-server: %s: %s", who, PQerrorMessage(conn));
    PQclear(result);
    return nullptr;
  }
  return result;
}

void AppendLeaderboardRows(PGresult* result, bool withRank, std::vector<LeaderboardRow>* rows) {
  for (int i = 0; i < PQntuples(result); ++i) {
    LeaderboardRow row;
    row.userId = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 0)));
    row.time = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 1)));
    if (withRank) row.rank = std::atoi(PQgetvalue(result, i, 2));
    rows->push_back(row);
  }
}
