// score_reply.h -- what the bytes of a score server reply change, decided without any socket.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes a reply may have: the size of the network buffer the exchange reads into.
inline constexpr int kNetBufferSize = 100;

enum class ScoreReplyAction {
  kDrop,       // the count does not match the length field: nothing changes
  kIgnore,     // a well-formed reply of a kind the game does not know
  kSetUserId,  // kind 0: a new player id, to be kept in memory and in the settings file
  kSetResult,  // kind 1: the server number and time for the HUD
  kSetProofVerdict,  // kind 2: whether the server's replay proved the clear
};

// A kind-2 reply, [8, 2, stage, verdict]: the server's replay of the proof just sent.
inline constexpr int kProofReplyLength = 8;
inline constexpr std::int16_t kProofProven = 1;
inline constexpr std::int16_t kProofNotProven = 0;

struct ScoreReply {
  ScoreReplyAction action = ScoreReplyAction::kDrop;
  std::uint16_t userId = 0;
  std::int16_t serverNumber = 0;
  std::uint16_t serverTime = 0;
  std::int16_t proofStage = 0;
  std::int16_t proofVerdict = kProofNotProven;  // kProofProven only for exactly that word
};

// The receive loop asks after every chunk: true once no further byte can change the outcome
// (the count in the length field has arrived, the length field is impossible, or the buffer is full).
bool IsScoreReplyComplete(const std::uint8_t* bytes, std::size_t count);

// The reply rules on the bytes that arrived; fields beyond the count read as 0.
// A count above the reply buffer's size is always dropped.
ScoreReply ParseScoreReply(const std::uint8_t* bytes, std::size_t count);
