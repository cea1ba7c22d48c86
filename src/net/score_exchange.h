// score_exchange.h -- one exchange with the score server in steps (begin, poll, finish) and the
// network buffer they share; ExchangeWithScoreServer (score_report.h) runs them in one go.
#pragma once

#include <cstdint>

#include "net/score_reply.h"
#include "net/score_transport.h"

// The request being sent, then the reply (zeroed first, so a field past the reply reads as 0).
extern std::uint8_t g_netBuffer[kNetBufferSize];

// One request's fields as the game set them when it asked for the exchange; the player id is
// the one of the moment the request goes out (a hello's answer serves the reports behind it).
struct ScoreRequest {
  std::int16_t kind = 0;  // g_requestKind
  std::int16_t clearedStage = 0;
  std::uint16_t clearTime = 0;
  std::int16_t nextStage = 0;
  // Kind 2: the proof's bytes as the recorder wrote them (the player id word is set again when
  // the request goes out); they must stay put until the exchange has begun.
  const std::uint8_t* proof = nullptr;
  int proofLength = 0;
};

// The request the report's globals describe now.
ScoreRequest CurrentScoreRequest();

// Called by ExchangeWithScoreServer (and by the reports that go on across loop steps): starts
// the bound, writes the request into g_netBuffer (none for a kind other than 0, 1 and 2, or a
// proof of no bytes: the exchange still connects and takes a reply) and starts the transport. Without an argument, the
// request the globals describe now.
void BeginScoreExchange(const ScoreRequest& request);
void BeginScoreExchange();

// ExchangeWithScoreServer (score_report.h) for the given request.
void ExchangeWithScoreServer(const ScoreRequest& request);

// Never waits: kPending while the exchange goes on; kDone or kFailed once it is over, kFailed
// as well once the bound has run out. Stays there until the next begin.
ScoreExchangeStep PollScoreExchange();

// Ends the exchange at whatever step it is: the reply bytes received by then, and only they,
// decide what changes (g_userId and the settings file, or g_serverNumber and g_serverTime);
// the connection is released.
void FinishScoreExchange();
