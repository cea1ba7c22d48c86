// store_seed.cpp -- fills a score store with players and realistic best times, straight through SQL, for the benchmarks.
#include "store_seed.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "server/core/score_protocol.h"
#include "server/store/open_store.h"
#include "server/store/score_store.h"

namespace {

// A small fixed hash, so the same player has the same times in every run and on both stores.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

double Uniform(std::uint32_t seed) { return (static_cast<double>(Mix(seed)) + 0.5) / 4294967296.0; }

bool SeedSqlite(const std::string& path, int players, bool bestTimes, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  auto fail = [&] {
    *error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  };
  if (sqlite3_exec(db,
                   "PRAGMA synchronous = OFF; BEGIN; DELETE FROM clears; DELETE FROM best_times; DELETE FROM players;",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail();
  }
  sqlite3_stmt* player = nullptr;
  sqlite3_stmt* best = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO players(id, registered_at) VALUES (?1, 0)", -1, &player, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO best_times(player_id, stage, time) VALUES (?1, ?2, ?3)", -1, &best, nullptr) !=
          SQLITE_OK) {
    sqlite3_finalize(player);
    return fail();
  }
  bool ok = true;
  for (int id = 1; ok && id <= players; ++id) {
    sqlite3_bind_int(player, 1, id);
    ok = sqlite3_step(player) == SQLITE_DONE;
    sqlite3_reset(player);
    for (int stage = 1; ok && bestTimes && stage <= kStageCount; ++stage) {
      sqlite3_bind_int(best, 1, id);
      sqlite3_bind_int(best, 2, stage);
      sqlite3_bind_int(best, 3, RealisticBestTime(id, stage));
      ok = sqlite3_step(best) == SQLITE_DONE;
      sqlite3_reset(best);
    }
  }
  sqlite3_finalize(player);
  sqlite3_finalize(best);
  if (!ok || sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail();
  }
  sqlite3_close(db);
  return true;
}

bool Run(PGconn* conn, const char* sql, std::string* error) {
  PGresult* result = PQexec(conn, sql);
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    *error = PQerrorMessage(conn);
    return false;
  }
  return true;
}

bool Copy(PGconn* conn, const char* sql, const std::string& rows, std::string* error) {
  PGresult* result = PQexec(conn, sql);
  const bool started = PQresultStatus(result) == PGRES_COPY_IN;
  PQclear(result);
  if (!started || PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) != 1 ||
      PQputCopyEnd(conn, nullptr) != 1) {
    *error = PQerrorMessage(conn);
    return false;
  }
  bool ok = true;
  while ((result = PQgetResult(conn)) != nullptr) {
    ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  if (!ok) *error = PQerrorMessage(conn);
  return ok;
}

// Loads with the triggers off (a bulk load is not a stream of registrations), then fills the
// free ids and the time counts the way the migration does.
bool SeedPostgres(const std::string& url, int players, bool bestTimes, std::string* error) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    *error = PQerrorMessage(conn);
    PQfinish(conn);
    return false;
  }
  std::string playerRows;
  std::string bestRows;
  char line[48];
  for (int id = 1; id <= players; ++id) {
    std::snprintf(line, sizeof line, "%d\n", id);
    playerRows += line;
    for (int stage = 1; bestTimes && stage <= kStageCount; ++stage) {
      std::snprintf(line, sizeof line, "%d\t%d\t%d\n", id, stage, RealisticBestTime(id, stage));
      bestRows += line;
    }
  }
  const bool ok = Run(conn, "SET client_min_messages = warning", error) && Run(conn, "BEGIN", error) &&
                  Run(conn, "SET LOCAL session_replication_role = replica", error) &&
                  Run(conn, "TRUNCATE clears, best_times, players", error) &&
                  Copy(conn, "COPY players(id) FROM STDIN", playerRows, error) &&
                  Copy(conn, "COPY best_times(player_id, stage, time) FROM STDIN", bestRows, error) &&
                  // A store of the first schema has neither (kept so the old server can be measured too).
                  Run(conn,
                      "DO $$ BEGIN IF to_regproc('refill_free_ids') IS NOT NULL THEN "
                      "PERFORM refill_free_ids(); PERFORM recount_best_times(); END IF; END $$",
                      error) &&
                  Run(conn, "COMMIT", error) &&
                  Run(conn, "VACUUM ANALYZE", error);
  PQfinish(conn);
  return ok;
}

}  // namespace

std::uint16_t RealisticBestTime(int id, int stage) {
  const double quickest = 300.0 + 45.0 * stage;
  const double skill = Uniform(static_cast<std::uint32_t>(id) * 2654435761U);
  const double luck = Uniform(static_cast<std::uint32_t>(id * 16 + stage) * 40503U + 17U);
  // Most players within a few seconds of the quickest line, a long tail of slow ones.
  const double spread = -std::log(1.0 - 0.7 * skill - 0.3 * luck);
  const double time = quickest * (1.0 + 0.6 * spread);
  return static_cast<std::uint16_t>(time < kLongestClearTime ? time : kLongestClearTime);
}

bool SeedStore(const std::string& url, int players, bool bestTimes, std::string* error) {
  std::unique_ptr<CScoreStore> store = OpenScoreStore(url, error);  // creates or migrates the schema
  if (!store) return false;
  store.reset();
  StoreUrl parsed;
  ParseStoreUrl(url, &parsed, error);  // the store has just taken it
  if (parsed.dialect == SqlDialect::kSqlite) return SeedSqlite(parsed.target, players, bestTimes, error);
  return SeedPostgres(parsed.target, players, bestTimes, error);
}
