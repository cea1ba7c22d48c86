// score_rules.h -- what the server answers, whichever database keeps the scores.
#pragma once

#include <cstdint>
#include <vector>

#include "server/core/proof_request.h"
#include "server/store/score_store.h"

// The ranking rule, the same for the game's number, the web side's tables and cards and top: a
// rank is one more than the count of best times strictly faster on the stage, so equal times share
// a rank and the next one skips (1, 1, 3). Each store has one way to count the faster best times
// (the SQLite store's writer keeps them in memory, CBestTimeIndex), and every rank goes through here.
inline std::int64_t RankAfter(std::int64_t faster) { return faster + 1; }

// The number the game is sent: the rank, capped for the HUD's four digits.
inline std::int16_t RankFromFasterCount(std::int64_t faster) {
  const std::int64_t rank = RankAfter(faster);
  return static_cast<std::int16_t>(rank > kHighestRank ? kHighestRank : rank);
}

// Ranks of a stretch of a stage's table (rows in table order: time, then id) from the count of best
// times faster than its first row: a row tied with the one before it shares that rank, any other is
// one more than its place (every row before it is strictly faster).
void AssignRanks(std::int64_t fasterThanFirst, int offset, std::vector<LeaderboardRow>* rows);

// A stretch of a stage's table with its ranks, as every store reads one: readRows(rows) fills the
// rows in table order, countFaster(time, &count) counts the best times faster than time.
template <typename ReadRows, typename CountFaster>
bool ReadRankedRows(int offset, ReadRows readRows, CountFaster countFaster, std::vector<LeaderboardRow>* rows) {
  rows->clear();
  if (!readRows(rows)) {
    return false;
  }
  std::int64_t faster = 0;
  if (!rows->empty() && !countFaster(rows->front().time, &faster)) {
    return false;
  }
  AssignRanks(faster, offset, rows);
  return true;
}

// No stage can be played in 0 frames: a clear of time 0 only comes from a ball touching two goals
// in one frame (the second clear). It is answered like any clear but never kept as a best time.
inline bool CountsAsBestTime(std::uint16_t clearTime) { return clearTime > 0; }

inline void SetIdAnswer(std::uint16_t id, ScoreAnswer* answer) {
  answer->send = true;
  answer->length = EncodeIdReply(id, answer->reply);
}

// A hello answered with an id it did not hold before.
inline void SetNewIdAnswer(std::uint16_t id, ScoreAnswer* answer) {
  SetIdAnswer(id, answer);
  answer->tookNewId = true;
}

inline void SetProofAnswer(int stage, ScoreAnswer* answer) {
  answer->send = true;
  answer->length = EncodeProofReply(stage, true, answer->reply);
}

// A proven clear's time as a best time: the game's HUD and the result report cap at this too.
inline std::uint16_t ProvenBestTime(std::uint16_t claimedTime) {
  return claimedTime > kLongestClearTime ? static_cast<std::uint16_t>(kLongestClearTime) : claimedTime;
}

// Whether a clear reported by the game enters the best times: under kProven only proofs do.
inline bool RanksReportedClears(RankPolicy policy) { return policy == RankPolicy::kAll; }

inline void SetResultAnswer(std::int16_t number, std::uint16_t time, ScoreAnswer* answer) {
  answer->send = true;
  answer->length = EncodeResultReply(number, time, answer->reply);
}
