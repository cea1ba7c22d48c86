// score_protocol.cpp -- the score exchange on the wire: parsing requests, checking results, encoding replies.
#include "server/core/score_protocol.h"

#include "server/core/wire_words.h"

namespace {

// Turns the words of one score request into a ScoreRequest and writes the replies back as words.
// The parser keeps no state: it judges the whole received prefix anew on each call, first its
// length, then kind, size and end mark. A result must also pass the stage and time check before
// the caller sees it. The encoders trust the caller's buffer to be large enough.
constexpr std::uint16_t kEndMark = 0xFFFF;

// Past the last stage every step lands on 1, with no remainder carried: 13 + 3 = 16 gives 1, not
// 2.
int NextStageAfter(int stage, int step) {
  const int next = stage + step;
  return next > kStageCount ? 1 : next;
}

}  // namespace

ParseOutcome ParseScoreRequest(const std::uint8_t* bytes, std::size_t count, ScoreRequest* request) {
  if (count < 2) {
    return ParseOutcome::NeedMore;
  }
  const std::uint16_t length = ReadWord(bytes, 0);
  if (length != kHelloLength && length != kResultLength) {
    return ParseOutcome::Malformed;
  }
  // The kind must agree with the length as soon as it is known, so a bad request is dropped early.
  if (count >= 4) {
    const std::uint16_t kind = ReadWord(bytes, 2);
    if ((length == kHelloLength && kind != 0) || (length == kResultLength && kind != 1)) {
      return ParseOutcome::Malformed;
    }
  }
  if (count < length) {
    return ParseOutcome::NeedMore;
  }
  // The client sends one request and waits for the reply; anything past it is not the game.
  if (count > length) {
    return ParseOutcome::Malformed;
  }
  // The length is 8 or 14 here, so the offset of the last word is 6 or 12 and lies inside the
  // bytes received.
  if (ReadWord(bytes, length - 2) != kEndMark) {
    return ParseOutcome::Malformed;
  }
  // Filled locally so that *request stays untouched unless the outcome is Complete.
  ScoreRequest parsed;
  parsed.userId = ReadWord(bytes, 4);
  if (length == kHelloLength) {
    parsed.kind = RequestKind::Hello;
  } else {
    parsed.kind = RequestKind::Result;
    // The signed cast turns a word such as 0xFFFF into -1, which the stage range check then
    // refuses.
    parsed.clearedStage = static_cast<std::int16_t>(ReadWord(bytes, 6));
    parsed.clearTime = ReadWord(bytes, 8);
    parsed.nextStage = static_cast<std::int16_t>(ReadWord(bytes, 10));
    if (!IsResultFromGame(parsed)) {
      return ParseOutcome::Malformed;
    }
  }
  *request = parsed;
  return ParseOutcome::Complete;
}

bool IsFreshStartReport(const ScoreRequest& request) {
  return request.kind == RequestKind::Result && request.clearedStage == 0 && request.nextStage == 1;
}

bool IsResultFromGame(const ScoreRequest& request) {
  if (request.kind != RequestKind::Result || request.clearTime > kLongestClearTime) {
    return false;
  }
  if (request.clearedStage == 0) {
    return request.nextStage == 1;
  }
  if (request.clearedStage < 1 || request.clearedStage > kStageCount) {
    return false;
  }
  return request.nextStage == NextStageAfter(request.clearedStage, 1) ||
         request.nextStage == NextStageAfter(request.clearedStage, 3);
}

int EncodeIdReply(std::uint16_t userId, std::uint8_t* out) {
  WriteWord(out, 0, kIdReplyLength);
  WriteWord(out, 2, 0);
  WriteWord(out, 4, userId);
  return kIdReplyLength;
}

int EncodeResultReply(std::int16_t number, std::uint16_t time, std::uint8_t* out) {
  WriteWord(out, 0, kResultReplyLength);
  WriteWord(out, 2, 1);
  WriteWord(out, 4, 0);
  WriteWord(out, 6, static_cast<std::uint16_t>(number));
  WriteWord(out, 8, time);
  return kResultReplyLength;
}
