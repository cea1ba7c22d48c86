// score_lookup.h -- the score host's addresses, found inside the exchange bound.
#pragma once

#include <netinet/in.h>

// Addresses of one host beyond these are not tried: the bound would run out long before.
inline constexpr int kMaxScoreAddresses = 8;

struct ScoreAddresses {
  in_addr list[kMaxScoreAddresses];
  int count;
};

// Called by ConnectScoreServer after the exchange bound has started: host's IPv4 addresses in
// the resolver's order, false when there are none in time. A numeric address is taken as it
// is. A name is looked up on a helper thread, so a resolver that never answers cannot hold the
// game past the bound; when the lookup does not end in time the last good answer for the same
// name serves, and a lookup that ends after its exchange gave up still leaves its answer for
// the next one. At most one lookup is out at a time; nothing here allocates on the caller's
// thread.
bool LookUpScoreHost(const char* host, ScoreAddresses& out);

// Tests only: true while a lookup thread is out.
bool IsScoreLookupRunning();
