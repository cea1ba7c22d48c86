// registered_ids.cpp -- every player id one server has given out, and the lowest free one in a few steps at any fill.
#include "server/store/registered_ids.h"

#include <bit>

void CRegisteredIds::Clear() {
  for (std::uint64_t& word : words_) {
    word = 0;
  }
  for (std::uint64_t& word : fullWords_) {
    word = 0;
  }
  Add(0);
}

void CRegisteredIds::Add(std::uint16_t id) {
  std::uint64_t& word = words_[id / 64];
  word |= std::uint64_t{1} << (id % 64);
  if (word == ~std::uint64_t{0}) {
    fullWords_[id / 64 / 64] |= std::uint64_t{1} << (id / 64 % 64);
  }
}

std::uint16_t CRegisteredIds::LowestFree() const {
  for (int summary = 0; summary < kSummaryWords; ++summary) {
    if (fullWords_[summary] != ~std::uint64_t{0}) {
      const int word = summary * 64 + std::countr_one(fullWords_[summary]);
      return static_cast<std::uint16_t>(word * 64 + std::countr_one(words_[word]));
    }
  }
  return 0;
}
