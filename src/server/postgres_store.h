// postgres_store.h -- the shared score store for several server processes: PostgreSQL through libpq.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "server/score_store.h"

// Every request is its own transaction; ids and best times stay right across processes through
// the primary keys (INSERT ... ON CONFLICT), never through a lock inside one process.
class CPostgresScoreStore final : public CScoreStore {
 public:
  CPostgresScoreStore() = default;
  ~CPostgresScoreStore() override;
  CPostgresScoreStore(const CPostgresScoreStore&) = delete;
  CPostgresScoreStore& operator=(const CPostgresScoreStore&) = delete;

  bool Open(const std::string& url, std::string* error);

  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override;
  bool ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) override;

 private:
  bool Answer(const ScoreRequest& request, ScoreAnswer* answer);
  bool Register(std::uint16_t requested, bool mayTakeNewId, ScoreAnswer* answer);
  bool StoreClear(const ScoreRequest& request, ScoreAnswer* answer);
  bool Command(const char* sql);  // fixed SQL without values
  // Runs a parameterised query; the result is owned by the caller (PQclear). Null on failure.
  PGresult* Query(const char* sql, int count, const char* const* values, ExecStatusType expected);

  PGconn* conn_ = nullptr;
};
