// postgres_leaderboard_reader.cpp -- the web side's own read-only connection to the PostgreSQL scores.
#include "server/store/postgres/postgres_leaderboard_reader.h"

#include <cstdio>
#include <cstdlib>

#include "server/store/postgres/postgres_ranking.h"
#include "server/store/postgres/postgres_statement.h"

namespace {

// Reads leaderboard data over one libpq connection, with each session set read-only and put under
// a statement timeout. Open connects and then probes which optional tables exist, and those two
// flags choose the SQL used for counts, rows, cards and proofs. Begin and the two version reads
// first restore a lost connection. The counting and row methods use the connection as it stands,
// so between Begin and End they share one snapshot.
constexpr const char* kWho = "web: postgresql";  // how its messages are told from the store's

}  // namespace

CPostgresLeaderboardReader::~CPostgresLeaderboardReader() {
  if (conn_ != nullptr) {
    PQfinish(conn_);
  }
}

bool CPostgresLeaderboardReader::Command(const char* sql) { return RunPostgresCommand(conn_, sql, kWho); }

bool CPostgresLeaderboardReader::Configure() {
  char timeout[64];
  // PostgreSQL takes a bare number here as milliseconds, so the deadline's count has to be in that
  // unit.
  std::snprintf(timeout, sizeof timeout, "SET statement_timeout = %lld",
                static_cast<long long>(kReadDeadline.count()));
  // The chain stops at the first failure. The two table probes come last, so they already run
  // read-only and under the timeout.
  return Command("SET default_transaction_read_only = on") && Command(timeout) &&
         Command("SET client_min_messages = warning") && PostgresKeepsRankCounts(conn_, kWho, &rankCounts_) && PostgresKeepsProofs(conn_, kWho, &proofs_);
}

bool CPostgresLeaderboardReader::Open(const std::string& url, std::string* error) {
  conn_ = PQconnectdb(url.c_str());
  // A failed connection stays in conn_, because the error text is read from it; the destructor
  // frees it.
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK || !Configure()) {
    *error = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
    return false;
  }
  return true;
}

PGresult* CPostgresLeaderboardReader::Query(const char* sql, std::initializer_list<long> values) {
  // Four slots bound the parameter list, so values may hold at most four numbers. 24 characters
  // fit the longest 64-bit value, 20 with its sign, and the terminator.
  char text[4][24];
  const char* params[4] = {};
  int count = 0;
  for (long value : values) {
    std::snprintf(text[count], sizeof text[count], "%ld", value);
    params[count] = text[count];
    ++count;
  }
  return RunPostgresQuery(conn_, sql, count, params, PGRES_TUPLES_OK, kWho);
}

bool CPostgresLeaderboardReader::Count(const char* sql, std::initializer_list<long> values, std::int64_t* count) {
  PGresult* result = Query(sql, values);
  if (result == nullptr || PQntuples(result) != 1) {
    // PQclear accepts null, so a failed query and a wrong row count share this exit, and *count
    // stays untouched.
    PQclear(result);
    return false;
  }
  *count = std::atoll(PQgetvalue(result, 0, 0));
  PQclear(result);
  return true;
}

// A lost connection (a restarted database) comes back on the next request.
bool CPostgresLeaderboardReader::Reconnect() {
  if (PQstatus(conn_) == CONNECTION_OK) {
    return true;
  }
  PQreset(conn_);
  // PQreset starts a new session that has lost every SET, and the database behind it may have
  // changed, so settings and table flags are redone.
  return PQstatus(conn_) == CONNECTION_OK && Configure();
}

bool CPostgresLeaderboardReader::ReadSchemaVersion(int* version) {
  std::int64_t value = 0;
  const bool ok = Reconnect() && Count("SELECT version FROM schema_version", {}, &value);
  *version = static_cast<int>(value);
  return ok;
}

bool CPostgresLeaderboardReader::ReadVersion(std::int64_t* version) {
  // An empty clears table gives version 0 instead of null.
  return Reconnect() && Count("SELECT COALESCE(MAX(seq), 0) FROM clears", {}, version);
}

bool CPostgresLeaderboardReader::Begin(int) {
  // Repeatable read holds one snapshot for the whole transaction, so counts and rows agree even
  // while clears are being stored.
  return Reconnect() && Command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

bool CPostgresLeaderboardReader::End() {
  // A transaction that failed midway is not idle either, so it too is rolled back and the
  // connection can be used again.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
    PGresult* result = PQexec(conn_, "ROLLBACK");  // nothing was written; ending is all it does
    PQclear(result);
  }
  return true;  // every count came from the transaction's own snapshot
}

bool CPostgresLeaderboardReader::CountStage(int stage, std::int64_t* count) {
  return CountStageInPostgres(conn_, rankCounts_, stage, kWho, count);
}

bool CPostgresLeaderboardReader::CountFaster(int stage, int time, std::int64_t* count) {
  return CountFasterInPostgres(conn_, rankCounts_, stage, time, kWho, count);
}

bool CPostgresLeaderboardReader::ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) {
  return ReadPostgresStageRows(conn_, rankCounts_, proofs_, stage, offset, limit, kWho, rows);
}

bool CPostgresLeaderboardReader::PlayerExists(std::uint16_t id, bool* exists) {
  PGresult* result = Query("SELECT 1 FROM players WHERE id = $1::integer", {id});
  if (result == nullptr) {
    return false;
  }
  *exists = PQntuples(result) > 0;
  PQclear(result);
  return true;
}

bool CPostgresLeaderboardReader::ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) {
  for (int& time : times) {
    // -1 marks a stage without a best time, since the query returns rows only for cleared ones.
    time = -1;
  }
  PGresult* result = Query("SELECT stage, time FROM best_times WHERE player_id = $1::integer", {id});
  if (result == nullptr) {
    return false;
  }
  for (int i = 0; i < PQntuples(result); ++i) {
    const int stage = std::atoi(PQgetvalue(result, i, 0));
    // Stages count from 1 and the array from 0: stage 1 lands in times[0], and a stage outside the
    // array is skipped.
    if (stage >= 1 && stage <= kStageCount) {
      times[stage - 1] = std::atoi(PQgetvalue(result, i, 1));
    }
  }
  PQclear(result);
  return true;
}

bool CPostgresLeaderboardReader::ReadCard(std::uint16_t id, bool* exists, PlayerCard* card) {
  // The single statement reads the count tables, so a database without them takes the base class's
  // path.
  return rankCounts_ ? ReadPlayerCardInPostgres(conn_, id, kWho, exists, card)
                     : CLeaderboardReader::ReadCard(id, exists, card);
}

ReadOutcome CPostgresLeaderboardReader::ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  if (!proofs_) {
    return ReadOutcome::NotFound;
  }
  // bytea in its hex text: "\\x" and two digits a byte.
  PGresult* result =
      Query("SELECT proof FROM best_time_proofs WHERE stage = $1::integer AND player_id = $2::integer", {stage, id});
  if (result == nullptr) {
    return ReadOutcome::Failed;
  }
  if (PQntuples(result) != 1) {
    PQclear(result);
    return ReadOutcome::NotFound;
  }
  const char* text = PQgetvalue(result, 0, 0);
  // Relies on ASCII order, digits before capitals before small letters: '7' gives 7, 'f' gives 15.
  const auto digit = [](char c) { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
  bool ok = text[0] == '\\' && text[1] == 'x';
  for (const char* at = text + 2; ok && at[0] != '\0'; at += 2) {
    // Checking the second digit keeps the step of two from passing the terminator; an odd digit
    // count ends as Failed. For example, "4f" becomes 4 << 4 | 15 = 79.
    ok = at[1] != '\0';
    if (ok) bytes->push_back(static_cast<std::uint8_t>(digit(at[0]) << 4 | digit(at[1])));
  }
  PQclear(result);
  return ok ? ReadOutcome::Found : ReadOutcome::Failed;
}
