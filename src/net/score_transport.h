// score_transport.h -- what each host gives the score client: one exchange's bytes carried to the
// score server and back in steps that never wait, and a wait between the steps for a host that
// may block. One implementation is linked per host (posix/ on Linux); the request's bytes, the
// bound and what the reply changes stay with the portable exchange (score_exchange.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "proof/proof_format.h"

// The longest request any exchange sends: a cleared stage's proof.
inline constexpr int kLongestScoreRequest = kProofLongestBytes;

// How far an exchange has come.
enum class ScoreExchangeStep {
  kPending,  // not over: poll again (after a wait, where the host may block)
  kDone,     // the reply is complete, or the server closed after what it sent
  kFailed,   // no connection, a broken one, or (for the exchange) the bound ran out
};

// Called by BeginScoreExchange once the bound has started: starts the exchange with host (a name
// or a numeric IPv4 address) at port, carrying the size bytes of request (copied; at most
// kLongestScoreRequest, none for a request kind the game does not know). Does at once what needs no
// waiting; a failure shows in the next poll. An exchange never finished is ended first.
void BeginScoreTransport(const char* host, std::uint16_t port, const std::uint8_t* request,
                         std::size_t size);

// Called by PollScoreExchange, as often as it likes: moves the exchange on as far as it can
// without waiting. Stays kDone or kFailed once there. The time bound is the caller's, so a
// transport may stay kPending for ever.
ScoreExchangeStep PollScoreTransport();

// Called by ExchangeWithScoreServer between polls, on a host that may block: sleeps until the
// next poll has something to do, or waitMs pass. A host that cannot block never calls it.
void WaitForScoreTransport(int waitMs);

// Called by FinishScoreExchange once per begin, at whatever step the exchange is: copies the
// reply bytes received so far (at most capacity; received only after the whole request went
// out) into reply and returns their count; releases the connection.
std::size_t FinishScoreTransport(std::uint8_t* reply, std::size_t capacity);
