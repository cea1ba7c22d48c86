// sqlite_ranking.h -- how ranks are read from an SQLite score file: the one count of faster best times, and the table's order.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "server/store/score_store.h"

// Best times on stage ?1 strictly faster than ?2. Every rank read from the file counts with this:
// the web side's tables and cards, top, and the store's own board. The store's writer answers the
// game from the same best times held in memory beside the file (CBestTimeIndex), so that a clear
// needs no query; it is the file's only writer, so both count the same rows.
inline constexpr const char* kSqliteCountFaster = "SELECT COUNT(*) FROM best_times WHERE stage = ?1 AND time < ?2";

// Which commit a snapshot of the file holds, as far as ranks go: best times change only in a batch
// that stores clears, so the newest clear's number tags the best times (CPublishedRanks::Version).
inline constexpr const char* kSqliteLastClear = "SELECT COALESCE(MAX(seq), 0) FROM clears";

// At most ?2 rows of stage ?1's table from row ?3 on, in table order: time, then player.
// A row is proven when the player's proof of the stage is of that very time.
inline constexpr const char* kSqliteStageRows =
    "SELECT b.player_id, b.time, p.player_id IS NOT NULL FROM best_times b LEFT JOIN best_time_proofs p"
    " ON p.player_id = b.player_id AND p.stage = b.stage AND p.time = b.time"
    " WHERE b.stage = ?1 ORDER BY b.time, b.player_id LIMIT ?2 OFFSET ?3";

// Run a statement prepared from the text above, then reset it for its next use.
bool CountFasterInSqlite(sqlite3_stmt* countFaster, int stage, int time, std::int64_t* count);
// Appends the rows with userId and time filled; ranks are AssignRanks' (score_rules.h).
bool ReadSqliteStageRows(sqlite3_stmt* stageRows, int stage, int offset, int limit, std::vector<LeaderboardRow>* rows);
