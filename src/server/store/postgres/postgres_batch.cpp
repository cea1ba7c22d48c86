// postgres_batch.cpp -- the PostgreSQL store's answer to a batch: every statement sent at once, one transaction, one sync.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "server/store/postgres/postgres_ranking.h"
#include "server/store/postgres/postgres_store.h"
#include "server/store/score_rules.h"

using Statement = CPostgresScoreStore::Statement;
using Sent = CPostgresScoreStore::Sent;

namespace {

// A clear in one statement: logged and kept as the player's best when it beats it (for a
// registered id only, and never a time of 0), ranked among the best times strictly faster
// (kPostgresCountFaster, the count every PostgreSQL rank comes from), with the next stage's record.
// The ranking half reads the counts as they were before this statement, which gives the same
// number: the player's own old best was slower than the new one and the new one is not faster
// than itself. The next stage is never the cleared one, so its record is unchanged too.
constexpr auto kStoreClear = JoinSql(
    "WITH q AS (SELECT $2::integer AS stage, $3::integer AS time), "
    "player AS (SELECT id FROM players WHERE id = $1::integer), "
    "logged AS (INSERT INTO clears(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM player), "
    "best AS (INSERT INTO best_times(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM player "
    "         WHERE $3::integer > 0 "  // see CountsAsBestTime
    "         ON CONFLICT (player_id, stage) DO UPDATE SET time = EXCLUDED.time "
    "         WHERE EXCLUDED.time < best_times.time) "
    "SELECT ", kPostgresCountFaster, ", (SELECT MIN(time) FROM best_times WHERE stage = $4::integer) FROM q");

// The same clear where only proven clears rank: logged, never a best time; the number is the rank
// of the player's proven best time on the stage (-1 faster for none: number 0).
constexpr auto kLogClear = JoinSql(
    "WITH q AS (SELECT $2::integer AS stage, "
    "           (SELECT time FROM best_times WHERE player_id = $1::integer AND stage = $2::integer) AS time), "
    "logged AS (INSERT INTO clears(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM players "
    "           WHERE id = $1::integer) "
    "SELECT CASE WHEN q.time IS NULL THEN -1 ELSE ", kPostgresCountFaster, " END, "
    "(SELECT MIN(time) FROM best_times WHERE stage = $4::integer) FROM q");

// A proven clear ($3 > 0): its proof ($4, bytea) kept as the player's fastest proven one of the
// stage, and its time a best time when it beats the player's own (under either policy).
constexpr const char* kStoreProof =
    "WITH player AS (SELECT id FROM players WHERE id = $1::integer), "
    "proof AS (INSERT INTO best_time_proofs(player_id, stage, time, proof) "
    "          SELECT id, $2::integer, $3::integer, $4::bytea FROM player "
    "          ON CONFLICT (player_id, stage) DO UPDATE SET time = EXCLUDED.time, proof = EXCLUDED.proof "
    "          WHERE EXCLUDED.time < best_time_proofs.time), "
    "best AS (INSERT INTO best_times(player_id, stage, time) SELECT id, $2::integer, $3::integer FROM player "
    "         ON CONFLICT (player_id, stage) DO UPDATE SET time = EXCLUDED.time "
    "         WHERE EXCLUDED.time < best_times.time) "
    "SELECT 1";

// The lowest free ids that no other transaction is claiming right now, one for each hello ($1 of
// them) less those whose id ($2) is registered: free_ids' key gives the lowest at once whatever
// the fill, and rows another process holds are passed over instead of waited for. The trigger on
// players takes each id out of free_ids in the same transaction.
constexpr const char* kClaimForHellos =
    "INSERT INTO players(id) SELECT id FROM (SELECT id FROM free_ids ORDER BY id "
    "  LIMIT (SELECT $1::integer - COUNT(*) FROM unnest($2::integer[]) AS asked(id) "
    "         WHERE asked.id IN (SELECT id FROM players)) "
    "  FOR UPDATE SKIP LOCKED) AS claimed RETURNING id";
constexpr const char* kClaim =
    "INSERT INTO players(id) SELECT id FROM (SELECT id FROM free_ids ORDER BY id LIMIT $1::integer "
    "  FOR UPDATE SKIP LOCKED) AS claimed RETURNING id";

struct PreparedStatement {
  Statement id;
  const char* name;
  const char* sql;
  int params;
};

// Entry i is statement i: the static_assert below refuses a table whose order drifts from the enum.
constexpr PreparedStatement kStatements[] = {
    {Statement::kClearStatement, "quolva_clear", kStoreClear.data(), 4},
    {Statement::kStartRecord, "quolva_start_record", "SELECT MIN(time) FROM best_times WHERE stage = 1", 0},
    {Statement::kKnownIds, "quolva_known_ids", "SELECT id FROM players WHERE id = ANY($1::integer[])", 1},
    {Statement::kClaimForHellosStatement, "quolva_claim_for_hellos", kClaimForHellos, 2},
    {Statement::kClaimStatement, "quolva_claim", kClaim, 1},
    {Statement::kLogClearStatement, "quolva_log_clear", kLogClear.data(), 4},
    {Statement::kProofStatement, "quolva_proof", kStoreProof, 4},
};

constexpr bool StatementsInOrder() {
  if (std::size(kStatements) != CPostgresScoreStore::kStatementCount) return false;
  for (std::size_t i = 0; i < std::size(kStatements); ++i) {
    if (static_cast<std::size_t>(kStatements[i].id) != i) return false;
  }
  return true;
}
static_assert(StatementsInOrder(), "kStatements must list every prepared statement once, in the enum's order");

// Requests per round trip of a batch's pipeline.
constexpr int kRequestsPerChunk = 128;

// Fewer claimed than needed while some ids are free: other processes hold the last ones for the
// length of a commit; look again a little later.
constexpr int kClaimAttempts = 200;
constexpr int kClaimRetryPauseUs = 5000;

// A stage's record from a MIN(time) column: null while nobody has cleared the stage, sent as 0.
std::uint16_t RecordFromColumn(const PGresult* result, int column) {
  return PQgetisnull(result, 0, column) ? 0 : static_cast<std::uint16_t>(std::atoi(PQgetvalue(result, 0, column)));
}

bool IsHello(const ScoreRequest& request) { return request.kind == RequestKind::Hello; }

// A hello of an unregistered player that may take a new id and has none yet.
bool NeedsNewId(const ScoreRequest& request, const ScoreAnswer& answer) {
  return IsHello(request) && request.mayTakeNewId && !answer.send;
}

}  // namespace

bool CPostgresScoreStore::PrepareStatements() {
  for (const PreparedStatement& statement : kStatements) {
    PGresult* result = PQprepare(conn_, statement.name, statement.sql, statement.params, nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
      std::fprintf(stderr, "quolva-server: postgresql: %s", PQerrorMessage(conn_));
    }
    PQclear(result);
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool CPostgresScoreStore::AnswerInOneTransaction(std::span<const ScoreRequest> requests,
                                                 std::span<ScoreAnswer> answers) {
  // Every id a hello names, to learn which are registered; and, of the hellos that may take a
  // new id, how many there are and which ids they name, to claim one for each unregistered one.
  int hellos = 0;
  int mayTake = 0;
  std::string asked = "{";
  std::string askedByTakers = "{";
  for (const ScoreRequest& request : requests) {
    if (IsHello(request)) {
      ++hellos;
      mayTake += request.mayTakeNewId ? 1 : 0;
      if (request.userId != 0) {
        const std::string id = std::to_string(request.userId);
        asked += (asked.size() > 1 ? "," : "") + id;
        if (request.mayTakeNewId) {
          askedByTakers += (askedByTakers.size() > 1 ? "," : "") + id;
        }
      }
    }
  }
  asked += "}";
  askedByTakers += "}";
  const std::string takerCount = std::to_string(mayTake);

  // One transaction sent in chunks: each chunk's results are read before the next is sent, so
  // that neither end can fill its socket while the other waits (a batch may hold thousands).
  if (PQenterPipelineMode(conn_) != 1) {
    std::fprintf(stderr, "quolva-server: postgresql: %s", PQerrorMessage(conn_));
    return false;
  }
  std::vector<Sent> sent;
  sent.reserve(kRequestsPerChunk + 4);
  std::string proofText;  // a proof's bytes as bytea's hex text
  std::vector<int> known;
  std::vector<int> claimed;
  bool ok = true;
  auto send = [&](Statement statement, int request, int count, const char* const* values) {
    const int sentOk = statement == kBegin || statement == kCommit
                           ? PQsendQueryParams(conn_, statement == kBegin ? "BEGIN" : "COMMIT", 0, nullptr, nullptr,
                                               nullptr, nullptr, 0)
                           : PQsendQueryPrepared(conn_, kStatements[statement].name, count, values, nullptr, nullptr, 0);
    ok = ok && sentOk == 1;
    sent.push_back({statement, request});
  };
  send(kBegin, -1, 0, nullptr);
  if (hellos > 0) {
    const char* values[] = {asked.c_str()};
    send(kKnownIds, -1, 1, values);  // before the claim, so that it does not see the claimed ids
    const char* claim[] = {takerCount.c_str(), askedByTakers.c_str()};
    send(kClaimForHellosStatement, -1, 2, claim);
  }
  std::size_t i = 0;
  while (ok) {
    for (int inChunk = 0; i < requests.size() && inChunk < kRequestsPerChunk; ++i) {
      const ScoreRequest& request = requests[i];
      answers[i] = ScoreAnswer{};
      if (IsHello(request)) {
        continue;
      }
      ++inChunk;
      if (IsFreshStartReport(request)) {
        send(kStartRecord, static_cast<int>(i), 0, nullptr);
        continue;
      }
      if (request.kind == RequestKind::Proof) {
        const std::uint16_t proven = ProvenBestTime(request.clearTime);
        if (request.proof == nullptr || !CountsAsBestTime(proven)) {
          SetProofAnswer(request.clearedStage, &answers[i]);
          continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        proofText.assign("\\x");
        for (int b = 0; b < request.proofLength; ++b) {
          proofText.push_back(kHex[request.proof[b] >> 4]);
          proofText.push_back(kHex[request.proof[b] & 0xF]);
        }
        char id[16], stage[16], time[16];
        std::snprintf(id, sizeof id, "%d", request.userId);
        std::snprintf(stage, sizeof stage, "%d", request.clearedStage);
        std::snprintf(time, sizeof time, "%d", proven);
        const char* values[] = {id, stage, time, proofText.c_str()};
        // Answered now: a statement that fails fails the batch, and no answer of it is sent.
        SetProofAnswer(request.clearedStage, &answers[i]);
        send(kProofStatement, static_cast<int>(i), 4, values);
        continue;
      }
      char id[16], stage[16], time[16], next[16];
      std::snprintf(id, sizeof id, "%d", request.userId);
      std::snprintf(stage, sizeof stage, "%d", request.clearedStage);
      std::snprintf(time, sizeof time, "%d", request.clearTime);
      std::snprintf(next, sizeof next, "%d", request.nextStage);
      const char* values[] = {id, stage, time, next};
      send(RanksReportedClears(policy_) ? kClearStatement : kLogClearStatement, static_cast<int>(i), 4, values);
    }
    const bool last = i == requests.size();
    if (last) {
      // Returns once the commit is on disk (synchronous_commit on, PostgreSQL's default).
      send(kCommit, -1, 0, nullptr);
    }
    ok = ok && PQpipelineSync(conn_) == 1;
    ok = TakeResults(sent, answers, &known, &claimed) && ok;
    sent.clear();
    if (last) {
      break;
    }
  }
  PQexitPipelineMode(conn_);
  if (!ok) {
    std::fprintf(stderr, "quolva-server: postgresql: batch of %zu rolled back\n", requests.size());
    for (ScoreAnswer& answer : answers.first(requests.size())) {
      answer = ScoreAnswer{};
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQreset(conn_);
      PrepareStatements();
    } else if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      Command("ROLLBACK");
    }
    return false;
  }

  // Known ids are kept; new players get the claimed ids lowest first, in the order they came.
  std::sort(known.begin(), known.end());
  std::sort(claimed.begin(), claimed.end());
  std::size_t next = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!IsHello(requests[i])) {
      continue;
    }
    const std::uint16_t id = requests[i].userId;
    if (id != 0 && std::binary_search(known.begin(), known.end(), id)) {
      SetIdAnswer(id, &answers[i]);
    } else if (requests[i].mayTakeNewId && next < claimed.size()) {
      SetNewIdAnswer(static_cast<std::uint16_t>(claimed[next++]), &answers[i]);
    }
  }
  // The batch is durable from here on: a hello still without an id simply gets no reply.
  ClaimRemainingIds(requests, answers);
  return true;
}

bool CPostgresScoreStore::TakeResults(const std::vector<Sent>& sent, std::span<ScoreAnswer> answers,
                                      std::vector<int>* known, std::vector<int>* claimed) {
  bool ok = true;
  for (const Sent& s : sent) {
    PGresult* result = PQgetResult(conn_);
    const bool command = s.statement == kBegin || s.statement == kCommit;
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != (command ? PGRES_COMMAND_OK : PGRES_TUPLES_OK) ||
        (s.statement == kCommit && std::string(PQcmdStatus(result)) != "COMMIT")) {
      if (ok && result != nullptr && status != PGRES_PIPELINE_ABORTED) {
        std::fprintf(stderr, "quolva-server: postgresql: %s", PQresultErrorMessage(result));
      }
      ok = false;
    } else if (s.statement == kKnownIds || s.statement == kClaimForHellosStatement) {
      std::vector<int>* ids = s.statement == kKnownIds ? known : claimed;
      for (int row = 0; row < PQntuples(result); ++row) {
        ids->push_back(std::atoi(PQgetvalue(result, row, 0)));
      }
    } else if (s.statement == kStartRecord) {
      SetResultAnswer(0, RecordFromColumn(result, 0), &answers[static_cast<std::size_t>(s.request)]);
    } else if (s.statement == kClearStatement || s.statement == kLogClearStatement) {
      const long faster = std::atol(PQgetvalue(result, 0, 0));
      SetResultAnswer(faster < 0 ? 0 : RankFromFasterCount(faster), RecordFromColumn(result, 1),
                      &answers[static_cast<std::size_t>(s.request)]);
    }
    PQclear(result);
    if (result != nullptr) {
      PQclear(PQgetResult(conn_));  // the null that ends each statement's results
    }
  }
  PGresult* sync = PQgetResult(conn_);
  ok = ok && sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
  PQclear(sync);
  return ok;
}

bool CPostgresScoreStore::ClaimRemainingIds(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    int waiting = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      waiting += NeedsNewId(requests[i], answers[i]) ? 1 : 0;
    }
    if (waiting == 0) {
      return true;
    }
    PGresult* left = Query("SELECT EXISTS (SELECT 1 FROM free_ids)", 0, nullptr, PGRES_TUPLES_OK);
    if (left == nullptr) {
      return false;
    }
    const bool someLeft = PQgetvalue(left, 0, 0)[0] == 't';
    PQclear(left);
    if (!someLeft) {
      return true;  // every id taken: those hellos get no reply
    }
    if (attempt > 0) {
      usleep(kClaimRetryPauseUs);
    }
    // Its own transaction, committed before any reply of the batch leaves.
    const std::string count = std::to_string(waiting);
    const char* values[] = {count.c_str()};
    PGresult* claimed = PQexecPrepared(conn_, kStatements[kClaimStatement].name, 1, values, nullptr, nullptr, 0);
    if (PQresultStatus(claimed) != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "quolva-server: postgresql: %s", PQerrorMessage(conn_));
      PQclear(claimed);
      return false;
    }
    std::vector<int> ids;
    for (int row = 0; row < PQntuples(claimed); ++row) {
      ids.push_back(std::atoi(PQgetvalue(claimed, row, 0)));
    }
    PQclear(claimed);
    std::sort(ids.begin(), ids.end());
    std::size_t next = 0;
    for (std::size_t i = 0; i < requests.size() && next < ids.size(); ++i) {
      if (NeedsNewId(requests[i], answers[i])) {
        SetNewIdAnswer(static_cast<std::uint16_t>(ids[next++]), &answers[i]);
      }
    }
  }
  return false;
}
