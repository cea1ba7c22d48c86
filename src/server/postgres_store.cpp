// postgres_store.cpp -- the shared score store for several server processes: PostgreSQL through libpq.
#include "server/postgres_store.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "server/postgres_statement.h"
#include "server/score_rules.h"

namespace {

// Each entry brings the schema from version i to i + 1; entries are never edited once shipped.
constexpr const char* kMigrations[] = {
    "CREATE TABLE players("
    "  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535),"
    "  registered_at TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE clears("
    "  seq BIGSERIAL PRIMARY KEY,"
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  cleared_at TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE best_times("
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  PRIMARY KEY (player_id, stage));"
    "CREATE INDEX best_times_by_stage ON best_times(stage, time);",
    // Best times of 0 came from two goals touched in one frame, never from play.
    "DELETE FROM best_times WHERE time = 0;",

    // Free ids as rows, so that registering takes the lowest one through the primary key instead of
    // searching players for a gap, and two processes claim different ones (FOR UPDATE SKIP LOCKED).
    // Triggers on players keep it the exact complement of players whoever writes there.
    // Servers of the older schema may still be writing: hold them off until the counts and their
    // triggers are in place together.
    "LOCK TABLE players, best_times IN SHARE ROW EXCLUSIVE MODE;"
    "CREATE TABLE free_ids(id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535));"
    // Each registration leaves a dead row at the front of the key; vacuum often enough that a
    // claim never steps over many of them.
    "ALTER TABLE free_ids SET (autovacuum_vacuum_threshold = 500, autovacuum_vacuum_scale_factor = 0);"
    "CREATE FUNCTION refill_free_ids() RETURNS void LANGUAGE sql AS $$"
    "  DELETE FROM free_ids;"
    "  INSERT INTO free_ids SELECT g FROM generate_series(1, 65535) g"
    "    WHERE NOT EXISTS (SELECT 1 FROM players WHERE id = g);"
    "$$;"
    "CREATE FUNCTION track_free_id() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    "  IF TG_OP = 'INSERT' THEN DELETE FROM free_ids WHERE id = NEW.id;"
    "  ELSE INSERT INTO free_ids VALUES (OLD.id) ON CONFLICT DO NOTHING; END IF;"
    "  RETURN NULL; END $$;"
    "SELECT refill_free_ids();"
    // How many best times each stage has at each time, and per span of 256 frames, so that a rank
    // adds at most 234 span rows and 255 time rows instead of counting every faster player.
    // A trigger on best_times keeps both in the writer's transaction, so every process (and any
    // other writer, a migration that deletes rows included) leaves them right.
    "CREATE TABLE best_time_counts("
    "  stage INTEGER NOT NULL, time INTEGER NOT NULL, players INTEGER NOT NULL, PRIMARY KEY (stage, time));"
    "CREATE TABLE best_time_span_counts("
    "  stage INTEGER NOT NULL, span INTEGER NOT NULL, players INTEGER NOT NULL, PRIMARY KEY (stage, span));"
    // Room on every page, so that a count's new version stays beside the old one (a HOT update).
    "ALTER TABLE best_time_counts SET (fillfactor = 70);"
    "ALTER TABLE best_time_span_counts SET (fillfactor = 70);"
    "CREATE FUNCTION recount_best_times() RETURNS void LANGUAGE sql AS $$"
    "  DELETE FROM best_time_counts;"
    "  DELETE FROM best_time_span_counts;"
    // In key order, so that the rows one rank adds up lie on a few pages.
    "  INSERT INTO best_time_counts SELECT stage, time, COUNT(*) FROM best_times GROUP BY stage, time"
    "    ORDER BY stage, time;"
    "  INSERT INTO best_time_span_counts SELECT stage, time / 256, COUNT(*) FROM best_times GROUP BY stage, time / 256"
    "    ORDER BY stage, time / 256;"
    "$$;"
    // Spans before times, and within each the old (slower) row before the new: a best time only
    // falls, so every writer locks count rows in one order and two never wait on each other in a ring.
    "CREATE FUNCTION count_best_time() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    "  IF TG_OP <> 'INSERT' THEN"
    "    UPDATE best_time_span_counts SET players = players - 1 WHERE stage = OLD.stage AND span = OLD.time / 256;"
    "  END IF;"
    "  IF TG_OP <> 'DELETE' THEN"
    "    INSERT INTO best_time_span_counts VALUES (NEW.stage, NEW.time / 256, 1)"
    "      ON CONFLICT (stage, span) DO UPDATE SET players = best_time_span_counts.players + 1;"
    "  END IF;"
    "  IF TG_OP <> 'INSERT' THEN"
    "    UPDATE best_time_counts SET players = players - 1 WHERE stage = OLD.stage AND time = OLD.time;"
    "  END IF;"
    "  IF TG_OP <> 'DELETE' THEN"
    "    INSERT INTO best_time_counts VALUES (NEW.stage, NEW.time, 1)"
    "      ON CONFLICT (stage, time) DO UPDATE SET players = best_time_counts.players + 1;"
    "  END IF;"
    "  RETURN NULL; END $$;"
    "SELECT recount_best_times();"
    "CREATE TRIGGER players_track_free_ids AFTER INSERT OR DELETE ON players"
    "  FOR EACH ROW EXECUTE FUNCTION track_free_id();"
    "CREATE TRIGGER best_times_counted AFTER INSERT OR DELETE ON best_times"
    "  FOR EACH ROW EXECUTE FUNCTION count_best_time();"
    "CREATE TRIGGER best_times_recounted AFTER UPDATE ON best_times"
    "  FOR EACH ROW WHEN (OLD.stage <> NEW.stage OR OLD.time <> NEW.time) EXECUTE FUNCTION count_best_time();",
};
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));

// Any key will do as long as every server process of this game uses the same one.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(6370)";

void FormatInt(long value, char (&out)[16]) { std::snprintf(out, sizeof out, "%ld", value); }

}  // namespace

CPostgresScoreStore::~CPostgresScoreStore() {
  if (conn_ != nullptr) {
    PQfinish(conn_);
  }
}

PGresult* CPostgresScoreStore::Query(const char* sql, int count, const char* const* values, ExecStatusType expected) {
  return RunPostgresQuery(conn_, sql, count, values, expected, "postgresql");
}

// Fixed text only (it may hold several statements, as a migration does); values go through Query.
bool CPostgresScoreStore::Command(const char* sql) { return RunPostgresCommand(conn_, sql, "postgresql"); }

bool CPostgresScoreStore::Open(const std::string& url, std::string* error) {
  conn_ = PQconnectdb(url.c_str());
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    *error = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
    return false;
  }
  PQclear(Query("SET client_min_messages = warning", 0, nullptr, PGRES_COMMAND_OK));
  // Several servers may start together: the advisory lock lets one migrate while the others wait.
  bool ok = Command("BEGIN");
  PGresult* lock = ok ? Query(kMigrationLock, 0, nullptr, PGRES_TUPLES_OK) : nullptr;
  ok = lock != nullptr;
  PQclear(lock);
  ok = ok && Command("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
  int version = 0;
  if (ok) {
    PGresult* result = Query("SELECT version FROM schema_version", 0, nullptr, PGRES_TUPLES_OK);
    ok = result != nullptr;
    if (ok && PQntuples(result) > 0) {
      version = std::atoi(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
  }
  if (ok && version > kSchemaVersion) {
    *error = "database schema is newer than this server";
    ok = false;
  }
  for (int step = version; ok && step < kSchemaVersion; ++step) {
    ok = Command(kMigrations[step]);
  }
  if (ok && version < kSchemaVersion) {
    char value[16];
    FormatInt(kSchemaVersion, value);
    const char* params[] = {value};
    ok = Command("DELETE FROM schema_version");
    PGresult* result = ok ? Query("INSERT INTO schema_version VALUES ($1::integer)", 1, params, PGRES_COMMAND_OK) : nullptr;
    ok = result != nullptr;
    PQclear(result);
  }
  if (!ok) {
    if (error->empty()) {
      *error = PQerrorMessage(conn_);
    }
    Command("ROLLBACK");
    return false;
  }
  if (!Command("COMMIT") || !PrepareStatements()) {
    *error = PQerrorMessage(conn_);
    return false;
  }
  return true;
}

bool CPostgresScoreStore::AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) {
  if (requests.size() > answers.size()) {
    return false;
  }
  // The whole batch in one transaction: one sync instead of one per request. Should it fail (a
  // lost connection, a deadlock with another process), each request is tried again on its own,
  // so one that cannot be stored does not cost the others their replies.
  if (AnswerInOneTransaction(requests, answers) || requests.size() == 1) {
    return true;
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    AnswerInOneTransaction(requests.subspan(i, 1), answers.subspan(i, 1));
  }
  return true;
}

bool CPostgresScoreStore::ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) {
  rows->clear();
  char stageText[16], limitText[16];
  FormatInt(stage, stageText);
  FormatInt(limit, limitText);
  const char* params[] = {stageText, limitText};
  PGresult* result = Query(
      "SELECT player_id, time, RANK() OVER (ORDER BY time) FROM best_times WHERE stage = $1::integer "
      "ORDER BY time, player_id LIMIT $2::integer",
      2, params, PGRES_TUPLES_OK);
  if (result == nullptr) {
    return false;
  }
  AppendLeaderboardRows(result, true, rows);
  PQclear(result);
  return true;
}
