// proof_request_test.cpp -- a server that knows no proofs takes one as a malformed request.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "proof/proof_format.h"
#include "server/core/proof_request.h"
#include "server/core/score_protocol.h"

namespace {

// Drops it at its first word and keeps serving: it reads a length it never accepts, closes
// without a reply and counts a malformed request.
TEST(ProofRequest, AServerThatKnowsNoProofsDropsOneAtItsLengthWord) {
  auto proof = std::make_unique<Proof>();
  proof->userId = 4242;
  proof->start.stage = 1;
  proof->frameCount = 3;
  // The first frame counts as the start time itself, hence the minus one: 3 frames end 2 after the
  // start.
  proof->claimedTime = proof->start.stageTime + proof->frameCount - 1;
  std::vector<std::uint8_t> bytes(kProofLongestBytes);
  const int n = EncodeProof(*proof, bytes.data(), bytes.size());
  ASSERT_GT(n, 0);
  bytes.resize(static_cast<std::size_t>(n));
  ScoreRequest request;
  // Two bytes are just the length word, so the verdict must come without waiting for more; the
  // whole proof must then get the same one.
  EXPECT_EQ(ParseScoreRequest(bytes.data(), 2, &request), ParseOutcome::Malformed);
  EXPECT_EQ(ParseScoreRequest(bytes.data(), bytes.size(), &request), ParseOutcome::Malformed);
  // Checked at compile time: if the two size ranges met, the length word alone could no longer
  // tell a proof from a plain request.
  static_assert(kProofShortestBytes > kLongestRequest, "a proof is never as short as a request");
}

// What the server reads of a proof before its body: its first 16 bytes decide whether the rest
// is read at all.
TEST(ProofRequest, TheHeaderAloneRefusesWhatNoReplayCouldProve) {
  auto proof = std::make_unique<Proof>();
  proof->userId = 4242;
  proof->start.stage = 3;
  proof->start.stageTime = 1;
  proof->frameCount = 100;
  // 1 + 100 - 1 = 100, the claimed time read back at the end and the base of the frame cases
  // below.
  proof->claimedTime = proof->start.stageTime + proof->frameCount - 1;
  std::vector<std::uint8_t> real(kProofLongestBytes);
  // The buffer starts at the longest size so that any proof fits, then shrinks to the bytes
  // written.
  real.resize(static_cast<std::size_t>(EncodeProof(*proof, real.data(), real.size())));
  ASSERT_FALSE(real.empty());
  // Copies the real proof and overwrites one 16-bit word, low byte first, leaving the rest
  // consistent so that a refusal comes from that word alone. The cases use word 0 for the length,
  // 1 the kind, 2 the player, 3 the stage, 4 the claimed time and 5 the frames: with(5, 102) sets
  // bytes 10 and 11 to 0x66 and 0.
  const auto with = [&](int word, int value) {
    std::vector<std::uint8_t> b = real;
    b[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
    b[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    return b;
  };
  // `count` is how many bytes the check is shown, so the cases with 2 or 4 demand a refusal before
  // the header is whole. Frames may reach the claimed time plus one: 102 against 100 is refused,
  // while 100 against 99 passes. For 100 frames the longest length is 2 * (23 + 768 + 100 + 1) =
  // 1784 bytes, and 1786 is refused.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t count;
    ProofHeaderOutcome outcome;
  } cases[] = {
      {"a real proof, whole", real, real.size(), ProofHeaderOutcome::Ready},
      {"a real proof, its header only", real, kProofHeaderBytes, ProofHeaderOutcome::Ready},
      {"a real proof, a byte short of its header", real, kProofHeaderBytes - 1, ProofHeaderOutcome::NeedMore},
      {"the frames one more than the claimed time and one", with(5, 102), kProofHeaderBytes,
       ProofHeaderOutcome::Refused},
      {"the frames exactly the claimed time and one", with(4, 99), kProofHeaderBytes, ProofHeaderOutcome::Ready},
      {"no frames", with(5, 0), kProofHeaderBytes, ProofHeaderOutcome::Refused},
      {"player 0", with(2, 0), kProofHeaderBytes, ProofHeaderOutcome::Refused},
      {"stage 0", with(3, 0), kProofHeaderBytes, ProofHeaderOutcome::Refused},
      {"stage 15", with(3, 15), kProofHeaderBytes, ProofHeaderOutcome::Refused},
      {"kind 1", with(1, 1), 4, ProofHeaderOutcome::Refused},
      {"a length past the longest proof", with(0, kProofLongestBytes + 2), 2, ProofHeaderOutcome::Refused},
      {"a length short of the shortest proof", with(0, kProofShortestBytes - 2), 2, ProofHeaderOutcome::Refused},
      {"a length more than 100 frames can take", with(0, 2 * (23 + 768 + 100 + 1) + 2), kProofHeaderBytes,
       ProofHeaderOutcome::Refused},
      {"a length all 100 frames a word each can take", with(0, 2 * (23 + 768 + 100 + 1)), kProofHeaderBytes,
       ProofHeaderOutcome::Ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProofHeader header;
    EXPECT_EQ(CheckProofHeader(c.bytes.data(), c.count, &header), c.outcome);
  }
  // Besides the verdict, the check must hand out the header's fields as they were encoded, with
  // the length counting the whole proof in bytes.
  ProofHeader header;
  ASSERT_EQ(CheckProofHeader(real.data(), real.size(), &header), ProofHeaderOutcome::Ready);
  EXPECT_EQ(header.length, static_cast<int>(real.size()));
  EXPECT_EQ(header.userId, 4242);
  EXPECT_EQ(header.stage, 3);
  EXPECT_EQ(header.claimedTime, 100);
  EXPECT_EQ(header.frames, 100);
}

}  // namespace
