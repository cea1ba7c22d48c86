// score_protocol.h -- the score exchange on the wire: parsing requests, checking results, encoding replies.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kHelloLength = 8;
inline constexpr int kResultLength = 14;
inline constexpr int kLongestRequest = kResultLength;
inline constexpr int kIdReplyLength = 6;
inline constexpr int kResultReplyLength = 10;
inline constexpr int kLongestReply = kResultReplyLength;
inline constexpr int kStageCount = 14;
inline constexpr int kLongestClearTime = 60000;  // the game caps a stage time here
inline constexpr int kHighestRank = 9999;        // the HUD shows four digits

// Proof: a proof the replay proved, on its way to the store (clearedStage and clearTime are its
// stage and claimed time); it never comes from ParseScoreRequest.
enum class RequestKind : std::uint8_t { Hello = 0, Result = 1, Proof = 2 };

struct ScoreRequest {
  RequestKind kind = RequestKind::Hello;
  std::uint16_t userId = 0;
  std::int16_t clearedStage = 0;
  std::uint16_t clearTime = 0;
  std::int16_t nextStage = 0;
  // Never on the wire: the server clears it when the sender's address has used up its new ids
  // for now, and a hello that would need a new id then gets no reply.
  bool mayTakeNewId = true;
  // Proof only: its wire bytes, held by the server until the store has answered.
  const std::uint8_t* proof = nullptr;
  int proofLength = 0;
};

// What ranks, and what the HUD's record time is: every best time the game reports (the default,
// as old clients expect), or only the best times the server's replay proved.
enum class RankPolicy : std::uint8_t { kAll, kProven };

enum class ParseOutcome : std::uint8_t {
  NeedMore,   // a valid beginning; wait for more bytes
  Complete,   // exactly one whole request that the game could have sent
  Malformed,  // close without a reply
};

// Called by the connection reader every time bytes arrive, with everything received so far on
// that connection. Complete fills *request; a request never spans more than kLongestRequest bytes,
// so a reader need keep no more than that.
ParseOutcome ParseScoreRequest(const std::uint8_t* bytes, std::size_t count, ScoreRequest* request);

// True when the result's stages and time could come from the game: the fresh-start report
// (cleared 0, next 1) or a clear of stage 1..14 going on to the next stage or three further,
// wrapping to stage 1 past the last one.
bool IsResultFromGame(const ScoreRequest& request);

// True for the report a game sends when a run begins; it stores nothing.
bool IsFreshStartReport(const ScoreRequest& request);

// Write a reply into out (at least kLongestReply bytes); each returns the byte count.
int EncodeIdReply(std::uint16_t userId, std::uint8_t* out);
int EncodeResultReply(std::int16_t number, std::uint16_t time, std::uint8_t* out);
