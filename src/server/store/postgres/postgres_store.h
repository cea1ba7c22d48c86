// postgres_store.h -- the shared score store for several server processes: PostgreSQL through libpq.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "server/store/score_store.h"

// Each batch is one transaction; ids and best times stay right across processes through the
// database's keys, row locks and triggers, never through a lock inside one process.
class CPostgresScoreStore final : public CScoreStore {
 public:
  explicit CPostgresScoreStore(RankPolicy policy = RankPolicy::kAll) : policy_(policy) {}
  ~CPostgresScoreStore() override;
  CPostgresScoreStore(const CPostgresScoreStore&) = delete;
  CPostgresScoreStore& operator=(const CPostgresScoreStore&) = delete;

  bool Open(const std::string& url, std::string* error);

  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override;
  bool ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) override;

 // The statements of a batch's pipeline (public only for the file that sends them).
  enum Statement {
    kClearStatement, kStartRecord, kKnownIds, kClaimForHellosStatement, kClaimStatement, kLogClearStatement,
    kProofStatement, kStatementCount,
    kBegin, kCommit
  };
  // What one sent statement answers: the request it belongs to, or -1 for the batch as a whole.
  struct Sent {
    Statement statement;
    int request;
  };

 private:
  // Reads the results of the statements sent since the last sync, and the sync's own.
  bool TakeResults(const std::vector<Sent>& sent, std::span<ScoreAnswer> answers, std::vector<int>* known,
                   std::vector<int>* claimed);
  // The batch's statements, named once per connection so that they are planned once.
  bool PrepareStatements();
  // Sends every statement of the requests at once (one round trip, one implicit transaction
  // committed at the end), then reads the answers. False when nothing of it was kept.
  bool AnswerInOneTransaction(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers);
  // New players that the batch could not give an id, because other processes were claiming the
  // last free ones at the same moment: claims again, in transactions of their own.
  bool ClaimRemainingIds(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers);
  bool Command(const char* sql);  // fixed SQL without values
  // Runs a parameterised query; the result is owned by the caller (PQclear). Null on failure.
  PGresult* Query(const char* sql, int count, const char* const* values, ExecStatusType expected);

  RankPolicy policy_;
  PGconn* conn_ = nullptr;
};
