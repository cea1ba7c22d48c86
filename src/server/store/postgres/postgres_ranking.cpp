// postgres_ranking.cpp -- how ranks are read from the PostgreSQL scores: the one count of faster best times, and the table's order.
#include "server/store/postgres/postgres_ranking.h"

#include <cstdio>
#include <cstdlib>

#include "server/store/postgres/postgres_statement.h"

namespace {

constexpr auto kCountFaster =
    JoinSql("SELECT ", kPostgresCountFaster, " FROM (SELECT $1::integer AS stage, $2::integer AS time) AS q");
// The same number on a database from before the counts.
constexpr const char* kCountFasterRows =
    "SELECT COUNT(*) FROM best_times WHERE stage = $1::integer AND time < $2::integer";

// A row is proven when the player's proof of the stage is of that very time.
constexpr const char* kStageRows =
    "SELECT b.player_id, b.time, p.player_id IS NOT NULL FROM best_times b LEFT JOIN best_time_proofs p "
    "ON p.player_id = b.player_id AND p.stage = b.stage AND p.time = b.time "
    "WHERE b.stage = $1::integer ORDER BY b.time, b.player_id LIMIT $2::integer OFFSET $3::integer";
constexpr const char* kStageRowsBeforeProofs =
    "SELECT player_id, time, false FROM best_times WHERE stage = $1::integer ORDER BY time, player_id "
    "LIMIT $2::integer OFFSET $3::integer";

// The statement with whole numbers as its text parameters; the caller clears the result.
PGresult* QueryNumbers(PGconn* conn, const char* sql, std::initializer_list<int> values, const char* who) {
  char text[3][16];
  const char* params[3] = {};
  int count = 0;
  for (int value : values) {
    std::snprintf(text[count], sizeof text[count], "%d", value);
    params[count] = text[count];
    ++count;
  }
  return RunPostgresQuery(conn, sql, count, params, PGRES_TUPLES_OK, who);
}

}  // namespace

bool PostgresKeepsRankCounts(PGconn* conn, const char* who, bool* kept) {
  // to_regclass answers null for a table that is not there, where naming the table would fail.
  PGresult* result = QueryNumbers(
      conn, "SELECT to_regclass('best_time_span_counts') IS NOT NULL AND to_regclass('best_time_counts') IS NOT NULL",
      {}, who);
  const bool ok = result != nullptr && PQntuples(result) == 1;
  *kept = ok && PQgetvalue(result, 0, 0)[0] == 't';
  PQclear(result);
  return ok;
}

bool PostgresKeepsProofs(PGconn* conn, const char* who, bool* kept) {
  PGresult* result = QueryNumbers(conn, "SELECT to_regclass('best_time_proofs') IS NOT NULL", {}, who);
  const bool ok = result != nullptr && PQntuples(result) == 1;
  *kept = ok && PQgetvalue(result, 0, 0)[0] == 't';
  PQclear(result);
  return ok;
}

bool CountFasterInPostgres(PGconn* conn, bool countsKept, int stage, int time, const char* who, std::int64_t* count) {
  PGresult* result = QueryNumbers(conn, countsKept ? kCountFaster.data() : kCountFasterRows, {stage, time}, who);
  const bool ok = result != nullptr && PQntuples(result) == 1;
  *count = ok ? std::atoll(PQgetvalue(result, 0, 0)) : 0;
  PQclear(result);
  return ok;
}

bool ReadPostgresStageRows(PGconn* conn, bool proofsKept, int stage, int offset, int limit, const char* who,
                           std::vector<LeaderboardRow>* rows) {
  PGresult* result = QueryNumbers(conn, proofsKept ? kStageRows : kStageRowsBeforeProofs, {stage, limit, offset}, who);
  if (result == nullptr) {
    return false;
  }
  for (int i = 0; i < PQntuples(result); ++i) {
    LeaderboardRow row;
    row.userId = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 0)));
    row.time = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 1)));
    row.proven = PQgetvalue(result, i, 2)[0] == 't';
    rows->push_back(row);
  }
  PQclear(result);
  return true;
}
