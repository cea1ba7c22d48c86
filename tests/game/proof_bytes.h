// proof_bytes.h -- test helper: a proof's words read and written in place, and a proof decoded,
// changed and encoded again (as consistent as the game would write it, so only the replay or the
// start can tell).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "proof/proof_format.h"

inline void SetWord(std::vector<std::uint8_t>& b, std::size_t word, int value) {
  b[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
  b[2 * word + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

inline int Word(const std::vector<std::uint8_t>& b, std::size_t word) { return b[2 * word] | b[2 * word + 1] << 8; }

inline std::vector<std::uint8_t> Rewritten(const std::vector<std::uint8_t>& bytes,
                                           const std::function<void(Proof&)>& change) {
  auto proof = std::make_unique<Proof>();
  EXPECT_EQ(DecodeProof(bytes.data(), bytes.size(), proof.get()), ProofError::kNone);
  change(*proof);
  std::vector<std::uint8_t> out(kProofLongestBytes);
  out.resize(static_cast<std::size_t>(EncodeProof(*proof, out.data(), out.size())));
  EXPECT_FALSE(out.empty());
  return out;
}
