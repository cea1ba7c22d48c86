// proof_request_test.cpp -- a server that knows no proofs takes one as a malformed request.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "proof/proof_format.h"
#include "server/core/score_protocol.h"

namespace {

// Drops it at its first word and keeps serving: it reads a length it never accepts, closes
// without a reply and counts a malformed request.
TEST(ProofRequest, AServerThatKnowsNoProofsDropsOneAtItsLengthWord) {
  auto proof = std::make_unique<Proof>();
  proof->userId = 4242;
  proof->start.stage = 1;
  proof->frameCount = 3;
  proof->claimedTime = proof->start.stageTime + proof->frameCount - 1;
  std::vector<std::uint8_t> bytes(kProofLongestBytes);
  const int n = EncodeProof(*proof, bytes.data(), bytes.size());
  ASSERT_GT(n, 0);
  bytes.resize(static_cast<std::size_t>(n));
  ScoreRequest request;
  EXPECT_EQ(ParseScoreRequest(bytes.data(), 2, &request), ParseOutcome::Malformed);
  EXPECT_EQ(ParseScoreRequest(bytes.data(), bytes.size(), &request), ParseOutcome::Malformed);
  static_assert(kProofShortestBytes > kLongestRequest, "a proof is never as short as a request");
}

}  // namespace
