// score_reply.cpp -- the score server reply rules: length check, then the reply's own kind decides.
#include "net/score_reply.h"

namespace {

// Every field is 16 bits, least significant byte first; a byte past the count reads as 0,
// as in the zeroed reply buffer.
std::uint16_t ReadField(const std::uint8_t* bytes, std::size_t count, std::size_t offset) {
  std::uint16_t low = offset < count ? bytes[offset] : 0;
  std::uint16_t high = offset + 1 < count ? bytes[offset + 1] : 0;
  // Bytes 0x2C 0x01 give 44 | (1 << 8) = 300.
  return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace

bool IsScoreReplyComplete(const std::uint8_t* bytes, std::size_t count) {
  if (count >= static_cast<std::size_t>(kNetBufferSize)) return true;
  // The length field itself has not fully arrived, so receiving goes on.
  if (count < 2) return false;
  auto length = static_cast<std::int16_t>(ReadField(bytes, count, 0));
  // More bytes cannot mend such a length: 0xFF 0xFF reads as -1, receiving stops, and
  // ParseScoreReply drops the reply because its count is never negative.
  if (length < 1 || length > kNetBufferSize) return true;
  return count >= static_cast<std::size_t>(length);
}

ScoreReply ParseScoreReply(const std::uint8_t* bytes, std::size_t count) {
  ScoreReply reply;
  // Bounding count first keeps the cast below exact; unbounded, 65544 would wrap to 8 and could
  // match a length of 8.
  if (count < 1 || count > static_cast<std::size_t>(kNetBufferSize)) return reply;
  auto length = static_cast<std::int16_t>(ReadField(bytes, count, 0));
  // Exact match only: with a length of 8, both 6 bytes (closed early) and 10 bytes (extra data)
  // are dropped.
  if (length != static_cast<std::int16_t>(count)) return reply;

  switch (static_cast<std::int16_t>(ReadField(bytes, count, 2))) {
    case 0:
      reply.action = ScoreReplyAction::kSetUserId;
      reply.userId = ReadField(bytes, count, 4);
      break;
    case 1:
      reply.action = ScoreReplyAction::kSetResult;
      // The word at offset 4 is skipped for this kind.
      reply.serverNumber = static_cast<std::int16_t>(ReadField(bytes, count, 6));
      reply.serverTime = ReadField(bytes, count, 8);
      break;
    case 2: {
      reply.action = ScoreReplyAction::kSetProofVerdict;
      reply.proofStage = static_cast<std::int16_t>(ReadField(bytes, count, 4));
      const auto verdict = static_cast<std::int16_t>(ReadField(bytes, count, 6));
      reply.proofVerdict = verdict == kProofProven ? kProofProven : kProofNotProven;
      break;
    }
    default:
      // ApplyScoreReply changes nothing for this or kDrop; the two differ only in telling an
      // unknown kind from a bad length.
      reply.action = ScoreReplyAction::kIgnore;
      break;
  }
  return reply;
}
