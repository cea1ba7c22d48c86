// score_store.h -- where players and clears are kept: the interface the server answers through.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/core/score_protocol.h"
#include "server/store/score_schema.h"

inline constexpr std::uint16_t kHighestUserId = 65535;

// What the server sends back for one request; send is false when it must close without a reply
// (every id taken).
struct ScoreAnswer {
  bool send = false;
  bool tookNewId = false;  // a hello answered with an id given out just now
  int length = 0;
  std::uint8_t reply[kLongestReply] = {};
};

struct LeaderboardRow {
  int rank = 0;
  std::uint16_t userId = 0;
  std::uint16_t time = 0;
  bool proven = false;  // the server's replay proved this very time
};

class CScoreStore {
 public:
  virtual ~CScoreStore() = default;

  // Called by the server once per batch of complete requests (all that arrived together).
  // Returns true when every change of the batch is durable; only then may the answers be sent,
  // and of those only the ones marked send. On false nothing of the batch may be acknowledged.
  virtual bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) = 0;

  // The best time of every player on one stage, fastest first, at most limit rows.
  virtual bool ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) = 0;
};

// A database URL taken apart: which kind of database, and what that kind opens (the file path
// after "sqlite:", or the whole postgresql:// URL).
struct StoreUrl {
  SqlDialect dialect = SqlDialect::kSqlite;
  std::string target;
};

// False with *error for a URL of neither kind, or an sqlite: URL without a path.
bool ParseStoreUrl(const std::string& url, StoreUrl* parsed, std::string* error);
