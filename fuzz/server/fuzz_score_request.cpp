// fuzz_score_request.cpp -- libFuzzer target: any bytes a client sends, whole or piece by piece,
// as a request and as the header of a proof.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/core/proof_request.h"
#include "server/core/score_protocol.h"

namespace {

// The loop judges a proof's header again after every read: once refused it stays refused, and
// once ready the same header whatever follows.
void CheckProofHeaderPiecewise(const std::uint8_t* data, std::size_t size) {
  ProofHeaderOutcome last = ProofHeaderOutcome::NeedMore;
  ProofHeader first;
  for (std::size_t n = 0; n <= size; ++n) {
    ProofHeader header;
    const ProofHeaderOutcome now = CheckProofHeader(data, n, &header);
    if (last == ProofHeaderOutcome::Refused && now != ProofHeaderOutcome::Refused) std::abort();
    if (last == ProofHeaderOutcome::Ready) {
      if (now != ProofHeaderOutcome::Ready || header.length != first.length || header.frames != first.frames ||
          header.claimedTime != first.claimedTime || header.stage != first.stage || header.userId != first.userId) {
        std::abort();
      }
    } else if (now == ProofHeaderOutcome::Ready) {
      if (n != static_cast<std::size_t>(kProofHeaderBytes) || header.frames > header.claimedTime + 1 ||
          header.stage < 1 || header.stage > 14 || header.userId == 0) {
        std::abort();
      }
      first = header;
    }
    last = now;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckProofHeaderPiecewise(data, size < 64 ? size : 64);
  ScoreRequest whole;
  const ParseOutcome once = ParseScoreRequest(data, size, &whole);
  // The server feeds the parser everything received so far after every read; the verdict at
  // the end must not depend on how the bytes were split, and Malformed must be final.
  ParseOutcome last = ParseOutcome::NeedMore;
  ScoreRequest piecewise;
  for (std::size_t n = 1; n <= size && n <= kLongestRequest + 1; ++n) {
    last = ParseScoreRequest(data, n, &piecewise);
    if (last != ParseOutcome::NeedMore) {
      if (n != size && last == ParseOutcome::Complete && once != ParseOutcome::Malformed) {
        std::abort();  // a complete request followed by more bytes must be refused as a whole
      }
      break;
    }
  }
  if (once == ParseOutcome::Complete) {
    if (last != ParseOutcome::Complete || size > kLongestRequest) std::abort();
    if (whole.kind == RequestKind::Result && !IsResultFromGame(whole)) std::abort();
    std::uint8_t reply[kLongestReply];
    if (EncodeIdReply(whole.userId, reply) != kIdReplyLength || reply[0] != kIdReplyLength) std::abort();
  }
  return 0;
}
