// postgres_ranking.cpp -- how ranks are read from the PostgreSQL scores: the one count of faster best times, and the table's order.
#include "server/store/postgres/postgres_ranking.h"

#include <cstdio>
#include <cstdlib>

#include "server/store/postgres/postgres_statement.h"
#include "server/store/score_rules.h"

namespace {

constexpr auto kCountFaster =
    JoinSql("SELECT ", kPostgresCountFaster, " FROM (SELECT $1::integer AS stage, $2::integer AS time) AS q");
// The same number on a database from before the counts.
constexpr const char* kCountFasterRows =
    "SELECT COUNT(*) FROM best_times WHERE stage = $1::integer AND time < $2::integer";

constexpr auto kCountStage =
    JoinSql("SELECT ", kPostgresStagePlayers, " FROM (SELECT $1::integer AS stage) AS q");
constexpr const char* kCountStageRows = "SELECT COUNT(*) FROM best_times WHERE stage = $1::integer";

// The table's rows, each marked proven when the player's proof of the stage is of that very time.
constexpr char kMarkProvenHead[] = "SELECT r.player_id, r.time, p.player_id IS NOT NULL FROM (";
constexpr char kMarkProvenTail[] =
    ") AS r LEFT JOIN best_time_proofs AS p ON p.player_id = r.player_id AND p.stage = $1::integer "
    "AND p.time = r.time ORDER BY r.time, r.player_id";
// A database from before proofs (top reads without migrating): every best time reported.
constexpr char kNoProofsHead[] = "SELECT r.player_id, r.time, false FROM (";
constexpr char kNoProofsTail[] = ") AS r ORDER BY r.time, r.player_id";
constexpr auto kRows = JoinSql(kMarkProvenHead, kPostgresStageRows, kMarkProvenTail);
constexpr auto kRowsFrom = JoinSql(kMarkProvenHead, kPostgresStageRowsFrom, kMarkProvenTail);
constexpr auto kRowsBeforeProofs = JoinSql(kNoProofsHead, kPostgresStageRows, kNoProofsTail);
constexpr auto kRowsFromBeforeProofs = JoinSql(kNoProofsHead, kPostgresStageRowsFrom, kNoProofsTail);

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

bool CountStageInPostgres(PGconn* conn, bool countsKept, int stage, const char* who, std::int64_t* count) {
  PGresult* result = QueryNumbers(conn, countsKept ? kCountStage.data() : kCountStageRows, {stage}, who);
  const bool ok = result != nullptr && PQntuples(result) == 1;
  *count = ok ? std::atoll(PQgetvalue(result, 0, 0)) : 0;
  PQclear(result);
  return ok;
}

bool ReadPlayerCardInPostgres(PGconn* conn, std::uint16_t id, const char* who, bool* exists, PlayerCard* card) {
  PGresult* result = QueryNumbers(conn, kPostgresPlayerCard.data(), {id}, who);
  if (result == nullptr) {
    return false;
  }
  *exists = PQntuples(result) > 0;
  for (int i = 0; i < PQntuples(result); ++i) {
    const int stage = std::atoi(PQgetvalue(result, i, 0));
    if (stage < 1 || stage > kStageCount) {
      continue;
    }
    PlayerStage& entry = card->stages[stage - 1];
    entry.players = std::atoll(PQgetvalue(result, i, 2));
    if (!PQgetisnull(result, i, 1)) {
      entry.cleared = true;
      entry.time = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 1)));
      entry.rank = RankAfter(std::atoll(PQgetvalue(result, i, 3)));
    }
  }
  PQclear(result);
  return true;
}

bool ReadPostgresStageRows(PGconn* conn, bool countsKept, bool proofsKept, int stage, int offset, int limit,
                           const char* who, std::vector<LeaderboardRow>* rows) {
  constexpr int kFirstPage = 100;  // stepping over so few rows costs less than finding where to start
  const bool fromCounts = countsKept && offset >= kFirstPage;
  const char* sql = proofsKept ? (fromCounts ? kRowsFrom.data() : kRows.data())
                               : (fromCounts ? kRowsFromBeforeProofs.data() : kRowsBeforeProofs.data());
  PGresult* result = QueryNumbers(conn, sql, {stage, limit, offset}, who);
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
