// fuzz_score_reply.cpp -- the score reply rules on any bytes a server could send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/score_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receive loop stops at the first prefix that is complete; what it then parses must
  // follow the rules: only a count equal to the length field is ever taken.
  std::size_t stop = size;
  for (std::size_t count = 0; count <= size; ++count) {
    if (IsScoreReplyComplete(data, count)) {
      stop = count;
      break;
    }
  }
  if (stop > static_cast<std::size_t>(kNetBufferSize)) std::abort();

  ScoreReply reply = ParseScoreReply(data, stop);
  if (reply.action != ScoreReplyAction::kDrop) {
    if (stop < 1) std::abort();
    std::size_t length = data[0] | (stop > 1 ? data[1] << 8 : 0);
    if (length != stop) std::abort();
  }
  // Whole input at once, as a single receive would give it.
  ScoreReply whole = ParseScoreReply(data, size);
  if (size > static_cast<std::size_t>(kNetBufferSize) && whole.action != ScoreReplyAction::kDrop) {
    std::abort();
  }
  return 0;
}
