// fuzz_score_request.cpp -- libFuzzer target: any bytes a client sends, whole or piece by piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/core/score_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
