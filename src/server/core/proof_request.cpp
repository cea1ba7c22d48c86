// proof_request.cpp -- a proof request's header checks and the proof reply's bytes.
#include "server/core/proof_request.h"

#include "proof/proof_format.h"
#include "server/core/wire_words.h"

namespace {

// The most bytes a proof of that many frames can take: every pool entry a run of its own and
// every frame a word of its own.
int LongestProofOf(int frames) {
  return 2 * (kProofFixedWords + kProofPoolEntries + frames + 1);
}

}  // namespace

bool HasProofLength(const std::uint8_t* bytes, std::size_t count) {
  if (count < 2) return false;
  const int length = ReadWord(bytes, 0);
  return length >= kProofShortestBytes && length <= kProofLongestBytes;
}

ProofHeaderOutcome CheckProofHeader(const std::uint8_t* bytes, std::size_t count, ProofHeader* header) {
  if (count < 2) return ProofHeaderOutcome::NeedMore;
  if (!HasProofLength(bytes, count)) return ProofHeaderOutcome::Refused;
  if (count >= 4 && ReadWord(bytes, 2) != kProofRequestKind) return ProofHeaderOutcome::Refused;
  if (count < static_cast<std::size_t>(kProofHeaderBytes)) return ProofHeaderOutcome::NeedMore;
  ProofHeader read;
  read.length = ReadWord(bytes, 0);
  read.userId = ReadWord(bytes, 4);
  read.stage = ReadWord(bytes, 6);
  read.claimedTime = ReadWord(bytes, 8);
  read.frames = ReadWord(bytes, 10);
  if (read.userId == 0 || read.stage < 1 || read.stage > kProofStageCount || read.frames < 1 ||
      read.frames > read.claimedTime + 1 || read.length > LongestProofOf(read.frames)) {
    return ProofHeaderOutcome::Refused;
  }
  *header = read;
  return ProofHeaderOutcome::Ready;
}

int EncodeProofReply(int stage, bool proven, std::uint8_t* out) {
  WriteWord(out, 0, kProofReplyLength);
  WriteWord(out, 2, kProofRequestKind);
  WriteWord(out, 4, static_cast<std::uint16_t>(stage));
  WriteWord(out, 6, proven ? 1 : 0);
  return kProofReplyLength;
}
