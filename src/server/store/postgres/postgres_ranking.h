// postgres_ranking.h -- how ranks are read from the PostgreSQL scores: the one count of faster best times, and the table's order.
#pragma once

#include <libpq-fe.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "server/store/score_store.h"

// Best times of stage q.stage strictly faster than q.time, from the counts the triggers keep beside
// best_times: whole spans of 256 frames below the time's span (best_time_span_counts), then single
// times inside it (best_time_counts), at most 234 + 255 rows however many players there are. Every
// PostgreSQL rank is this expression: the game's number, inside the clear statement (one statement,
// for the pipeline), and the web side's tables and cards, top and the store's board, through
// CountFasterInPostgres. It reads a row q(stage, time) that the statement around it provides.
inline constexpr char kPostgresCountFaster[] =
    "(COALESCE((SELECT SUM(players) FROM best_time_span_counts "
    "WHERE stage = q.stage AND span < q.time / 256), 0) "
    "+ COALESCE((SELECT SUM(players) FROM best_time_counts "
    "WHERE stage = q.stage AND time >= q.time / 256 * 256 AND time < q.time), 0))";

// Pieces of SQL written out as one text while compiling, so a statement can hold kPostgresCountFaster.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> JoinSql(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> text{};
  std::size_t at = 0;
  for (const char* part : {static_cast<const char*>(parts)...}) {
    while (*part != '\0') text[at++] = *part++;
  }
  return text;
}

// Whether the database keeps the counts kPostgresCountFaster reads: every database a server has
// opened since schema version 3 does. top, which never migrates, may read an older one; there the
// same count is taken row by row from best_times.
bool PostgresKeepsRankCounts(PGconn* conn, const char* who, bool* kept);
// Whether the database keeps proofs (schema version 4 on); an older one's best times are all reported.
bool PostgresKeepsProofs(PGconn* conn, const char* who, bool* kept);

// These run on conn as they stand (inside the caller's transaction, if any); a failure is written
// to stderr under `who`, as RunPostgresQuery does. countsKept is PostgresKeepsRankCounts' answer.
bool CountFasterInPostgres(PGconn* conn, bool countsKept, int stage, int time, const char* who, std::int64_t* count);
// Appends at most limit rows of the stage's table from row offset on, in table order (time, then
// player), with userId, time and proven filled; ranks are AssignRanks' (score_rules.h).
// proofsKept is PostgresKeepsProofs' answer.
bool ReadPostgresStageRows(PGconn* conn, bool proofsKept, int stage, int offset, int limit, const char* who,
                           std::vector<LeaderboardRow>* rows);
