// score_rules.h -- what the server answers, whichever database keeps the scores.
#pragma once

#include <cstdint>

#include "server/store/score_store.h"

// The rank of a time is one more than the count of best times strictly faster, capped for the HUD.
inline std::int16_t RankFromFasterCount(std::int64_t faster) {
  return static_cast<std::int16_t>(faster + 1 > kHighestRank ? kHighestRank : faster + 1);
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

inline void SetResultAnswer(std::int16_t number, std::uint16_t time, ScoreAnswer* answer) {
  answer->send = true;
  answer->length = EncodeResultReply(number, time, answer->reply);
}
