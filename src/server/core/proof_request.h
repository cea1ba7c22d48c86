// proof_request.h -- a proof request's first words, judged before its body is read: what the
// server lets a connection send it at all, and the reply that says whether the replay proved it.
#pragma once

#include <cstddef>
#include <cstdint>

// Words 0..7 of a proof (proof_format.h): length, kind, player, stage, claimed time, frames,
// aim and the stage time at the start.
inline constexpr int kProofHeaderBytes = 16;
inline constexpr int kProofReplyLength = 8;

struct ProofHeader {
  int length = 0;
  std::uint16_t userId = 0;
  int stage = 0;
  int claimedTime = 0;
  int frames = 0;
};

enum class ProofHeaderOutcome : std::uint8_t {
  NeedMore,  // a valid beginning; wait for more bytes
  Ready,     // the header is whole and may be read on: *header filled
  Refused,   // close without reading further
};

// True when the length word (the first two bytes) is one only a proof has: the connection's
// request is then read as a proof, never as a hello or a result.
bool HasProofLength(const std::uint8_t* bytes, std::size_t count);

// The header of the count bytes received so far (count > kProofHeaderBytes is fine). Refused
// for a proof of no player, of no stage, whose frames exceed its claimed time (the stage time
// counts one a frame, so no clear takes more frames than its time and one), or whose length is
// more than those frames can take: such a proof costs nothing more than its first 16 bytes.
ProofHeaderOutcome CheckProofHeader(const std::uint8_t* bytes, std::size_t count, ProofHeader* header);

// [8, 2, stage, 1 proven or 0 not], into out (at least kProofReplyLength bytes); the byte count.
int EncodeProofReply(int stage, bool proven, std::uint8_t* out);
