// score_lookup_host.h -- what the lookup's rules (score_lookup.cpp) need of the host: the
// resolver, a thread nobody waits for, a wake-up the exchange can sleep on, and the lock of the
// state the thread shares. One implementation per host: posix/ and win32/score_lookup_host.cpp.
// Everything behind these calls lives for the whole process (a lookup may outlive main()).
#pragma once

#include <cstdint>

#include "net/score_lookup.h"

// A numeric IPv4 address ("127.0.0.1") into out, network byte order; false for anything else.
bool ParseScoreAddress(const char* host, std::uint32_t& out);

// On the lookup thread, and may take as long as the resolver does: host's IPv4 addresses in the
// resolver's order, at most kMaxScoreAddresses (count 0: none).
void ResolveScoreHost(const char* host, ScoreAddresses& out);

// Called with the lookup lock held: runs body on a thread of its own that nobody joins. False
// when none could start.
bool StartDetachedLookup(void (*body)());

// Called by a lookup that has ended: wakes the exchange sleeping in WaitForLookupEnd, or the next
// one to sleep there.
void SignalLookupEnd();

// Sleeps until a lookup ends or waitMs pass.
void WaitForLookupEnd(int waitMs);

// The lock of the state the lookup thread shares with the exchange.
void LockLookupState();
void UnlockLookupState();
