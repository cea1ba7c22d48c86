// score_lookup.h -- the score host's addresses, found on a helper thread in steps that never wait.
// The rules are every host's (score_lookup.cpp); the thread, its wake-up and the resolver are the
// host's own (score_lookup_host.h, in posix/ or win32/).
#pragma once

#include <cstddef>
#include <cstdint>

// Addresses of one host beyond these are not tried: the bound would run out long before.
inline constexpr int kMaxScoreAddresses = 8;
// A DNS name has at most 253 characters; a longer host is never looked up.
inline constexpr std::size_t kScoreHostCapacity = 256;

// IPv4 addresses in network byte order, as a socket address holds them (sin_addr.s_addr).
struct ScoreAddresses {
  std::uint32_t list[kMaxScoreAddresses];
  int count;
};

enum class ScoreLookupStep { kPending, kFound, kNotFound };

// One exchange's part in the lookups: fresh ({}) for every exchange, then kept by its steps.
struct ScoreLookup {
  bool mine = false;     // a lookup of the host is out (or has ended) on this exchange's behalf
  bool started = false;  // this exchange sent it, rather than finding it out already
  int waitMs = 0;        // while kPending: the longest wait before the next step must be taken
};

// Called by the transport's polls once the exchange bound has started: host's IPv4 addresses in
// the resolver's order into out (kFound); kNotFound when there are none in time; kPending while
// a lookup is out and the bound leaves time to wait for it. A numeric address is taken as it
// is. A name is looked up on a helper thread, so a resolver that never answers cannot hold the
// game past the bound; when the lookup does not end in time the last good answer for the same
// name serves, and a lookup that ends after its exchange gave up still leaves its answer for
// the next one. At most one lookup is out at a time; nothing here allocates on the caller's
// thread.
ScoreLookupStep StepScoreLookup(const char* host, ScoreLookup& lookup, ScoreAddresses& out);

// Called by the transport's wait after a kPending step: sleeps until a lookup ends or waitMs
// (at most the step's own limit) pass.
void WaitForScoreLookup(const ScoreLookup& lookup, int waitMs);

// Tests only: true while a lookup thread is out.
bool IsScoreLookupRunning();
