// store_requests.h -- test helper: the hello and clear requests a store is handed, and the words of its answer.
#pragma once

#include <cstdint>

#include "server/store/score_store.h"

inline ScoreRequest Hello(std::uint16_t id) {
  ScoreRequest request;
  request.kind = RequestKind::Hello;
  request.userId = id;
  return request;
}

// A clear of stage in time, going on to the next stage.
inline ScoreRequest Clear(std::uint16_t id, int stage, int time) {
  ScoreRequest request;
  request.kind = RequestKind::Result;
  request.userId = id;
  request.clearedStage = static_cast<std::int16_t>(stage);
  request.clearTime = static_cast<std::uint16_t>(time);
  request.nextStage = static_cast<std::int16_t>(stage + 1);
  return request;
}

// A clear of stage in time that the server's replay has proved (the store keeps its bytes).
inline ScoreRequest ProvenClear(std::uint16_t id, int stage, int time) {
  static const std::uint8_t kBytes[] = {4, 0, 2, 0};
  ScoreRequest request = Clear(id, stage, time);
  request.kind = RequestKind::Proof;
  request.proof = kBytes;
  request.proofLength = static_cast<int>(sizeof kBytes);
  return request;
}

// The index-th little-endian 16-bit word of the reply.
inline int ReplyWord(const ScoreAnswer& answer, int index) {
  return answer.reply[2 * index] | (answer.reply[2 * index + 1] << 8);
}
