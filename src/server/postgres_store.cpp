// postgres_store.cpp -- the shared score store for several server processes: PostgreSQL through libpq.
#include "server/postgres_store.h"

#include <cstdio>
#include <cstdlib>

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
};
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));

// Any key will do as long as every server process of this game uses the same one.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(6370)";

// The lowest free id; when two processes pick the same one, ON CONFLICT lets the second
// insert nothing and it tries again with a fresh snapshot that shows the winner's row.
constexpr const char* kRegisterLowestFree =
    "INSERT INTO players(id) "
    "SELECT free.id FROM (SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM players WHERE id = 1) THEN 1 "
    "  ELSE (SELECT MIN(p.id) + 1 FROM players p WHERE p.id < 65535 "
    "        AND NOT EXISTS (SELECT 1 FROM players q WHERE q.id = p.id + 1)) END AS id) AS free "
    "WHERE free.id IS NOT NULL ON CONFLICT DO NOTHING RETURNING id";
constexpr int kRegisterAttempts = 1000;

void FormatInt(long value, char (&out)[16]) { std::snprintf(out, sizeof out, "%ld", value); }

// A stage's record from a MIN(time) column: null while nobody has cleared the stage, sent as 0.
std::uint16_t RecordFromColumn(const PGresult* result, int column) {
  return PQgetisnull(result, 0, column) ? 0 : static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, 0, column)));
}

}  // namespace

CPostgresScoreStore::~CPostgresScoreStore() {
  if (conn_ != nullptr) {
    PQfinish(conn_);
  }
}

PGresult* CPostgresScoreStore::Query(const char* sql, int count, const char* const* values, ExecStatusType expected) {
  PGresult* result = PQexecParams(conn_, sql, count, nullptr, values, nullptr, nullptr, 0);
  if (result == nullptr || PQresultStatus(result) != expected) {
    std::fprintf(stderr, "quolva-server: postgresql: %s", PQerrorMessage(conn_));
    PQclear(result);
    return nullptr;
  }
  return result;
}

// Fixed text only (it may hold several statements, as a migration does); values go through Query.
bool CPostgresScoreStore::Command(const char* sql) {
  PGresult* result = PQexec(conn_, sql);
  const bool ok = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) {
    std::fprintf(stderr, "quolva-server: postgresql: %s", PQerrorMessage(conn_));
  }
  PQclear(result);
  return ok;
}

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
  if (!Command("COMMIT")) {
    *error = PQerrorMessage(conn_);
    return false;
  }
  return true;
}

bool CPostgresScoreStore::Register(std::uint16_t requested, bool mayTakeNewId, ScoreAnswer* answer) {
  if (requested != 0) {
    char id[16];
    FormatInt(requested, id);
    const char* params[] = {id};
    PGresult* result = Query("SELECT 1 FROM players WHERE id = $1::integer", 1, params, PGRES_TUPLES_OK);
    if (result == nullptr) {
      return false;
    }
    const bool known = PQntuples(result) > 0;
    PQclear(result);
    if (known) {
      SetIdAnswer(requested, answer);
      return true;
    }
  }
  if (!mayTakeNewId) {
    return true;  // no reply, as when every id is taken
  }
  for (int attempt = 0; attempt < kRegisterAttempts; ++attempt) {
    PGresult* result = Query(kRegisterLowestFree, 0, nullptr, PGRES_TUPLES_OK);
    if (result == nullptr) {
      return false;
    }
    if (PQntuples(result) > 0) {
      SetNewIdAnswer(static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, 0, 0))), answer);
      PQclear(result);
      return true;
    }
    PQclear(result);
    // No row: either every id is taken (no reply) or another process won this id (try again).
    PGresult* full = Query("SELECT COUNT(*) >= 65535 FROM players", 0, nullptr, PGRES_TUPLES_OK);
    if (full == nullptr) {
      return false;
    }
    const bool everyIdTaken = PQgetvalue(full, 0, 0)[0] == 't';
    PQclear(full);
    if (everyIdTaken) {
      return true;
    }
  }
  return false;
}

bool CPostgresScoreStore::StoreClear(const ScoreRequest& request, ScoreAnswer* answer) {
  char id[16], stage[16], time[16], next[16];
  FormatInt(request.userId, id);
  FormatInt(request.clearedStage, stage);
  FormatInt(request.clearTime, time);
  FormatInt(request.nextStage, next);
  if (!Command("BEGIN")) {
    return false;
  }
  bool ok = true;
  if (request.userId != 0) {
    // A clear counts only for a registered player; the insert is skipped for any other id.
    const char* params[] = {id, stage, time};
    PGresult* result = Query(
        "WITH player AS (SELECT id FROM players WHERE id = $1::integer), "
        "logged AS (INSERT INTO clears(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM player) "
        "INSERT INTO best_times(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM player "
        "ON CONFLICT (player_id, stage) DO UPDATE SET time = LEAST(best_times.time, EXCLUDED.time)",
        3, params, PGRES_COMMAND_OK);
    ok = result != nullptr;
    PQclear(result);
  }
  PGresult* result = nullptr;
  if (ok) {
    const char* params[] = {stage, time, next};
    result = Query(
        "SELECT (SELECT COUNT(*) FROM best_times WHERE stage = $1::integer AND time < $2::integer), "
        "       (SELECT MIN(time) FROM best_times WHERE stage = $3::integer)",
        3, params, PGRES_TUPLES_OK);
    ok = result != nullptr;
  }
  if (ok && Command("COMMIT")) {
    const long faster = std::atol(PQgetvalue(result, 0, 0));
    const std::uint16_t record = RecordFromColumn(result, 1);
    PQclear(result);
    SetResultAnswer(RankFromFasterCount(faster), record, answer);
    return true;
  }
  PQclear(result);
  Command("ROLLBACK");
  return false;
}

bool CPostgresScoreStore::Answer(const ScoreRequest& request, ScoreAnswer* answer) {
  *answer = ScoreAnswer{};
  if (request.kind == RequestKind::Hello) {
    return Register(request.userId, request.mayTakeNewId, answer);
  }
  if (IsFreshStartReport(request)) {
    PGresult* result = Query("SELECT MIN(time) FROM best_times WHERE stage = 1", 0, nullptr, PGRES_TUPLES_OK);
    if (result == nullptr) {
      return false;
    }
    const std::uint16_t record = RecordFromColumn(result, 0);
    PQclear(result);
    SetResultAnswer(0, record, answer);
    return true;
  }
  return StoreClear(request, answer);
}

bool CPostgresScoreStore::AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) {
  if (requests.size() > answers.size()) {
    return false;
  }
  // Each answer is committed on its own; a failed one is not sent, the others still are.
  bool all = true;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!Answer(requests[i], &answers[i])) {
      answers[i] = ScoreAnswer{};
      all = false;
    }
  }
  if (!all && PQstatus(conn_) != CONNECTION_OK) {
    PQreset(conn_);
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
  for (int i = 0; i < PQntuples(result); ++i) {
    LeaderboardRow row;
    row.userId = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 0)));
    row.time = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, i, 1)));
    row.rank = std::atoi(PQgetvalue(result, i, 2));
    rows->push_back(row);
  }
  PQclear(result);
  return true;
}
