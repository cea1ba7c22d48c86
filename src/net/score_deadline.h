// score_deadline.h -- the one time bound every score exchange lives under.
#pragma once

// A server that accepts and never answers, or an address that swallows packets, holds the
// game up at most this long; running out counts as a failed exchange.
inline constexpr int kScoreExchangeBoundMs = 1000;

// Called by ConnectScoreServer: the bound starts with the exchange.
void StartScoreDeadline();

// Milliseconds left before the bound runs out (0 once it has).
int ScoreTimeLeftMs();

// Waits until fd is ready for events (poll flags) or the bound runs out; true when ready.
bool WaitForScoreSocket(int fd, short events);
