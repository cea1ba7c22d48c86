// postgres_leaderboard_reader.h -- the web side's own read-only connection to the PostgreSQL scores.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "server/store/leaderboard_reader.h"

// A connection of its own, read-only and with a statement timeout, never the store's.
class CPostgresLeaderboardReader final : public CLeaderboardReader {
 public:
  CPostgresLeaderboardReader() = default;
  ~CPostgresLeaderboardReader() override;
  CPostgresLeaderboardReader(const CPostgresLeaderboardReader&) = delete;
  CPostgresLeaderboardReader& operator=(const CPostgresLeaderboardReader&) = delete;

  bool Open(const std::string& url, std::string* error);
  bool ReadSchemaVersion(int* version) override;
  // The newest clear: best times change only in a transaction that stores clears.
  bool ReadVersion(std::int64_t* version) override;

 protected:
  bool Begin(int attempt) override;
  bool End() override;
  bool CountStage(int stage, std::int64_t* count) override;
  bool CountFaster(int stage, int time, std::int64_t* count) override;
  bool ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) override;
  bool PlayerExists(std::uint16_t id, bool* exists) override;
  bool ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) override;
  // One statement for the whole card where the database keeps the counts.
  bool ReadCard(std::uint16_t id, bool* exists, PlayerCard* card) override;

 public:
  ReadOutcome ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) override;

 private:
  bool Reconnect();
  // Read-only sessions, the statement timeout and how ranks are counted, after every (re)connect.
  bool Configure();
  bool Command(const char* sql);
  // A query with integer parameters; the caller clears the result. Null on failure.
  PGresult* Query(const char* sql, std::initializer_list<long> values);
  bool Count(const char* sql, std::initializer_list<long> values, std::int64_t* count);

  PGconn* conn_ = nullptr;
  bool rankCounts_ = false;  // the database keeps the counts ranks are read from (PostgresKeepsRankCounts)
  bool proofs_ = false;      // the database keeps proofs (PostgresKeepsProofs)
};
