// score_exchange.cpp -- one exchange with the score server: the request's bytes, the bound over
// the host's transport, and what the reply changes.
#include "net/score_exchange.h"

#include <cstring>
#include <string>

#include "net/player_settings.h"
#include "net/score_deadline.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"

#ifndef QUOLVA_SCORE_HOST
#define QUOLVA_SCORE_HOST "localhost"
#endif

std::uint8_t g_netBuffer[kNetBufferSize] = {};

namespace {

std::string s_host = QUOLVA_SCORE_HOST;
std::uint16_t s_port = kScorePort;
// An exchange not begun counts as over, so a stray poll does not wait for it.
ScoreExchangeStep s_step = ScoreExchangeStep::kFailed;

// Fields go on the wire least significant byte first, whatever the host's order.
void PutField(int index, std::uint16_t value) {
  g_netBuffer[index * 2] = static_cast<std::uint8_t>(value & 0xFF);
  g_netBuffer[index * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t WriteHelloRequest() {
  PutField(0, 8);
  PutField(1, 0);
  PutField(2, g_userId);
  PutField(3, 0xFFFF);
  return 8;
}

std::size_t WriteResultRequest(const ScoreRequest& request) {
  PutField(0, 14);
  PutField(1, 1);
  PutField(2, g_userId);
  PutField(3, static_cast<std::uint16_t>(request.clearedStage));
  PutField(4, request.clearTime);
  PutField(5, static_cast<std::uint16_t>(request.nextStage));
  PutField(6, 0xFFFF);
  return 14;
}

// A proof goes out as the recorder wrote it, for the player of the moment: a hello's answer may
// have come after the clear that wrote it.
std::uint8_t s_proofRequest[kLongestScoreRequest];

std::size_t WriteProofRequest(const ScoreRequest& request) {
  if (request.proof == nullptr || request.proofLength < 6 ||
      request.proofLength > kLongestScoreRequest) {
    return 0;
  }
  const auto size = static_cast<std::size_t>(request.proofLength);
  std::memcpy(s_proofRequest, request.proof, size);
  s_proofRequest[4] = static_cast<std::uint8_t>(g_userId & 0xFF);
  s_proofRequest[5] = static_cast<std::uint8_t>(g_userId >> 8);
  return size;
}

// The reply's own kind decides, not the request's.
void ApplyScoreReply(std::size_t got) {
  ScoreReply reply = ParseScoreReply(g_netBuffer, got);
  switch (reply.action) {
    case ScoreReplyAction::kSetUserId:
      g_userId = reply.userId;
      StorePlayerId(reply.userId);  // a file that cannot be written keeps the old id
      break;
    case ScoreReplyAction::kSetResult:
      g_serverNumber = reply.serverNumber;
      g_serverTime = reply.serverTime;
      break;
    case ScoreReplyAction::kSetProofVerdict:
      g_proofVerdict = reply.proofVerdict;
      break;
    case ScoreReplyAction::kIgnore:
    case ScoreReplyAction::kDrop:
      break;
  }
}

}  // namespace

void SetScoreServerEndpoint(const char* host, std::uint16_t port) {
  s_host = host != nullptr ? host : QUOLVA_SCORE_HOST;
  s_port = host != nullptr ? port : kScorePort;
}

ScoreRequest CurrentScoreRequest() {
  return ScoreRequest{g_requestKind, g_clearedStage, g_clearTime, g_nextStage};
}

void BeginScoreExchange() { BeginScoreExchange(CurrentScoreRequest()); }

void BeginScoreExchange(const ScoreRequest& request) {
  StartScoreDeadline();
  std::size_t size = 0;
  const std::uint8_t* bytes = g_netBuffer;
  if (request.kind == 0) {
    size = WriteHelloRequest();
  } else if (request.kind == 1) {
    size = WriteResultRequest(request);
  } else if (request.kind == kProofRequestKind) {
    size = WriteProofRequest(request);
    bytes = s_proofRequest;
  }
  s_step = ScoreExchangeStep::kPending;
  BeginScoreTransport(s_host.c_str(), s_port, bytes, size);
}

ScoreExchangeStep PollScoreExchange() {
  if (s_step != ScoreExchangeStep::kPending) return s_step;
  ScoreExchangeStep step = PollScoreTransport();
  // The poll above was the last look: what has arrived by the bound is all the reply there is.
  if (step == ScoreExchangeStep::kPending && ScoreTimeLeftMs() == 0) {
    step = ScoreExchangeStep::kFailed;
  }
  s_step = step;
  return step;
}

void FinishScoreExchange() {
  std::memset(g_netBuffer, 0, sizeof g_netBuffer);
  std::size_t got = FinishScoreTransport(g_netBuffer, sizeof g_netBuffer);
  s_step = ScoreExchangeStep::kFailed;
  ApplyScoreReply(got);
}

void ExchangeWithScoreServer() { ExchangeWithScoreServer(CurrentScoreRequest()); }

void ExchangeWithScoreServer(const ScoreRequest& request) {
  BeginScoreExchange(request);
  while (PollScoreExchange() == ScoreExchangeStep::kPending) {
    WaitForScoreTransport(ScoreTimeLeftMs());
  }
  FinishScoreExchange();
}
