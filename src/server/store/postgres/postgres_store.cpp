// postgres_store.cpp -- the shared score store for several server processes: PostgreSQL through libpq.
#include "server/store/postgres/postgres_store.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "server/store/postgres/postgres_ranking.h"
#include "server/store/postgres/postgres_statement.h"
#include "server/store/score_rules.h"
#include "server/store/score_schema.h"

namespace {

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
  ok = ok && Command(kCreateSchemaVersionTable);
  int version = 0;
  if (ok) {
    PGresult* result = Query("SELECT version FROM schema_version", 0, nullptr, PGRES_TUPLES_OK);
    ok = result != nullptr;
    if (ok && PQntuples(result) > 0) {
      version = std::atoi(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
  }
  const int schemaVersion = SchemaVersion(SqlDialect::kPostgres);
  if (ok && version > schemaVersion) {
    *error = "database schema is newer than this server";
    ok = false;
  }
  for (int step = version; ok && step < schemaVersion; ++step) {
    const std::string text = MigrationStep(SqlDialect::kPostgres, step);
    ok = text.empty() || Command(text.c_str());
  }
  if (ok && version < schemaVersion) {
    char value[16];
    FormatInt(schemaVersion, value);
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

// Ranked as top and the web side rank, through the same count, from one snapshot.
bool CPostgresScoreStore::ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) {
  if (!Command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
    return false;
  }
  const bool ok = ReadRankedRows(
      0,
      [&](std::vector<LeaderboardRow>* out) { return ReadPostgresStageRows(conn_, false, true, stage, 0, limit, "postgresql", out); },
      // The store migrated the database when it opened, so the counts are there.
      [&](int time, std::int64_t* count) { return CountFasterInPostgres(conn_, true, stage, time, "postgresql", count); },
      rows);
  return Command(ok ? "COMMIT" : "ROLLBACK") && ok;
}
