// score_deadline.h -- the one time bound every score exchange lives under.
#pragma once

// A server that accepts and never answers, or an address that swallows packets, holds the
// game up at most this long; running out counts as a failed exchange.
inline constexpr int kScoreExchangeBoundMs = 1000;

// Called by BeginScoreExchange: the bound starts with the exchange.
void StartScoreDeadline();

// Milliseconds left before the bound runs out (0 once it has). Read by the exchange's polls
// and by a transport whose own steps (a name lookup) must fit inside the bound.
int ScoreTimeLeftMs();
