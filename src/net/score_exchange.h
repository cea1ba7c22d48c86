// score_exchange.h -- one exchange with the score server in steps (begin, poll, finish) and the
// network buffer they share; ExchangeWithScoreServer (score_report.h) runs them in one go.
#pragma once

#include <cstdint>

#include "net/score_reply.h"
#include "net/score_transport.h"

// The request being sent, then the reply (zeroed first, so a field past the reply reads as 0).
extern std::uint8_t g_netBuffer[kNetBufferSize];

// Called by ExchangeWithScoreServer (and by a host that cannot block, when the game asks for an
// exchange): starts the bound, writes the request g_requestKind says into g_netBuffer (none for
// another kind: the exchange still connects and takes a reply) and starts the transport.
void BeginScoreExchange();

// Never waits: kPending while the exchange goes on; kDone or kFailed once it is over, kFailed
// as well once the bound has run out. Stays there until the next begin.
ScoreExchangeStep PollScoreExchange();

// Ends the exchange at whatever step it is: the reply bytes received by then, and only they,
// decide what changes (g_userId and the settings file, or g_serverNumber and g_serverTime);
// the connection is released.
void FinishScoreExchange();
