// fuzz_proof.cpp -- the proof decoder on any bytes a client could send: it names a fault or
// reads a proof that the encoder writes back and that decodes to the same proof again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "proof/proof_format.h"

namespace {

Proof g_decoded;
Proof g_again;
std::uint8_t g_encoded[kProofLongestBytes];

bool SameFrames(const Proof& a, const Proof& b) {
  if (a.frameCount != b.frameCount) return false;
  for (int i = 0; i < a.frameCount; ++i) {
    if (a.frames[i] != b.frames[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ProofError error = DecodeProof(data, size, &g_decoded);
  if (DescribeProofError(error) == nullptr) std::abort();
  if (error != ProofError::kNone) return 0;

  // A proof that reads is whole and within every bound, so it encodes again, no longer than
  // the longest proof, and reads back the same.
  if (CheckProofStart(g_decoded.start) != ProofError::kNone) std::abort();
  if (CheckProofFrames(g_decoded) != ProofError::kNone) std::abort();
  const int length = EncodeProof(g_decoded, g_encoded, sizeof g_encoded);
  if (length <= 0 || length > kProofLongestBytes) std::abort();
  if (DecodeProof(g_encoded, static_cast<std::size_t>(length), &g_again) != ProofError::kNone) {
    std::abort();
  }
  if (g_again.userId != g_decoded.userId || g_again.claimedTime != g_decoded.claimedTime ||
      !SameProofStart(g_again.start, g_decoded.start) || !SameFrames(g_again, g_decoded)) {
    std::abort();
  }
  return 0;
}
