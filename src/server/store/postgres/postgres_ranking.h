// postgres_ranking.h -- how ranks are read from the PostgreSQL scores: the one count of faster best times, and the table's order.
#pragma once

#include <libpq-fe.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "server/store/leaderboard_reader.h"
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

// Best times on stage q.stage, from the same counts: at most 235 span rows instead of every
// player's row. Every PostgreSQL player count is this expression.
inline constexpr char kPostgresStagePlayers[] =
    "(SELECT COALESCE(SUM(players), 0) FROM best_time_span_counts WHERE stage = q.stage)";

// At most $2 rows of stage $1's table from row $3 on, in table order: time, then player.
inline constexpr char kPostgresStageRows[] =
    "SELECT player_id, time FROM best_times WHERE stage = $1::integer ORDER BY time, player_id "
    "LIMIT $2::integer OFFSET $3::integer";

// The same rows found from the counts instead of by stepping over the $3 rows before them: the
// span, then the time, holding row $3, and from there only the players tied at that time before it.
// No rows when the stage has no row $3.
inline constexpr char kPostgresStageRowsFrom[] =
    "WITH spans AS (SELECT span, players, SUM(players) OVER (ORDER BY span) - players AS before "
    "FROM best_time_span_counts WHERE stage = $1::integer), "
    "here AS (SELECT span, before FROM spans WHERE before <= $3::integer AND before + players > $3::integer), "
    "times AS (SELECT c.time, c.players, here.before + SUM(c.players) OVER (ORDER BY c.time) - c.players AS before "
    "FROM best_time_counts AS c, here WHERE c.stage = $1::integer "
    "AND c.time >= here.span * 256 AND c.time < here.span * 256 + 256), "
    "start AS (SELECT time, before FROM times WHERE before <= $3::integer AND before + players > $3::integer) "
    "SELECT player_id, time FROM best_times WHERE stage = $1::integer AND time >= (SELECT time FROM start) "
    "ORDER BY time, player_id LIMIT $2::integer OFFSET (SELECT $3::integer - before FROM start)";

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

// One player's card in one statement: per stage q(stage, time) the player's best time (null for
// none), the stage's players and the best times faster; no rows for an id nobody holds.
inline constexpr auto kPostgresPlayerCard = JoinSql(
    "SELECT q.stage, q.time, ", kPostgresStagePlayers, ", CASE WHEN q.time IS NULL THEN 0 ELSE ", kPostgresCountFaster,
    " END FROM (SELECT s AS stage, b.time FROM generate_series(1, 14) AS s "
    "LEFT JOIN best_times AS b ON b.stage = s AND b.player_id = $1::integer) AS q "
    "WHERE EXISTS (SELECT 1 FROM players WHERE id = $1::integer) ORDER BY q.stage");

// Whether the database keeps the counts kPostgresCountFaster reads: every database a server has
// opened since schema version 3 does. top, which never migrates, may read an older one; there the
// same count is taken row by row from best_times.
bool PostgresKeepsRankCounts(PGconn* conn, const char* who, bool* kept);
// Whether the database keeps proofs (schema version 4 on); an older one's best times are all reported.
bool PostgresKeepsProofs(PGconn* conn, const char* who, bool* kept);

// These run on conn as they stand (inside the caller's transaction, if any); a failure is written
// to stderr under `who`, as RunPostgresQuery does. countsKept is PostgresKeepsRankCounts' answer.
bool CountFasterInPostgres(PGconn* conn, bool countsKept, int stage, int time, const char* who, std::int64_t* count);
// Every best time on the stage.
bool CountStageInPostgres(PGconn* conn, bool countsKept, int stage, const char* who, std::int64_t* count);
// Fills the card's stages (kPostgresPlayerCard) and *exists; needs the counts (PostgresKeepsRankCounts).
bool ReadPlayerCardInPostgres(PGconn* conn, std::uint16_t id, const char* who, bool* exists, PlayerCard* card);
// Appends at most limit rows of the stage's table from row offset on, in table order (time, then
// player), with userId, time and proven filled; ranks are AssignRanks' (score_rules.h).
// Past the first page, where the database keeps the counts (countsKept), the rows are found from
// them (kPostgresStageRowsFrom). proofsKept is PostgresKeepsProofs' answer.
bool ReadPostgresStageRows(PGconn* conn, bool countsKept, bool proofsKept, int stage, int offset, int limit,
                           const char* who,
                           std::vector<LeaderboardRow>* rows);
