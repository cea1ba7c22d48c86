// registered_ids.h -- every player id one server has given out, and the lowest free one in a few steps at any fill.
#pragma once

#include <cstdint>

#include "server/store/score_store.h"

// One bit per id, plus one bit per word of ids telling whether that word is full, so the lowest
// free id is found by looking at two words out of 16 + 1024, however many ids are taken.
// Id 0 is never handed out: it means "no id yet" to the game.
class CRegisteredIds {
 public:
  CRegisteredIds() { Clear(); }

  void Clear();
  void Add(std::uint16_t id);
  bool Contains(std::uint16_t id) const { return (words_[id / 64] >> (id % 64)) & 1; }
  // The lowest id nobody holds, or 0 when every id from 1 to kHighestUserId is taken.
  std::uint16_t LowestFree() const;

 private:
  static constexpr int kWords = (kHighestUserId + 1) / 64;
  static constexpr int kSummaryWords = kWords / 64;
  std::uint64_t words_[kWords] = {};
  std::uint64_t fullWords_[kSummaryWords] = {};
};
