// win32/score_lookup.h -- the score host's addresses, found on a helper thread in steps that never
// wait; the same calls and rules as posix/score_lookup.h, woken by a Win32 event.
#pragma once

#include <winsock2.h>

#include <cstddef>

// Addresses of one host beyond these are not tried: the bound would run out long before.
inline constexpr int kMaxScoreAddresses = 8;
// A DNS name has at most 253 characters; a longer host is never looked up.
inline constexpr std::size_t kScoreHostCapacity = 256;

struct ScoreAddresses {
  in_addr list[kMaxScoreAddresses];
  int count;
};

enum class ScoreLookupStep { kPending, kFound, kNotFound };

// One exchange's part in the lookups: fresh ({}) for every exchange, then kept by its steps.
struct ScoreLookup {
  bool mine = false;     // a lookup of the host is out (or has ended) on this exchange's behalf
  bool started = false;  // this exchange sent it, rather than finding it out already
  HANDLE wake = nullptr; // while kPending: signalled once a lookup ends
  int waitMs = 0;        // while kPending: the longest wait before the next step must be taken
};

// As on POSIX: host's IPv4 addresses in the resolver's order into out (kFound); kNotFound when
// there are none in time; kPending while a lookup is out and the bound leaves time to wait. A
// numeric address is taken as it is; a name is looked up on a helper thread, at most one at a
// time, and the last good answer for the same name serves when a lookup does not end in time.
ScoreLookupStep StepScoreLookup(const char* host, ScoreLookup& lookup, ScoreAddresses& out);

// Sleeps until a lookup ends or waitMs (at most the step's own limit) pass.
void WaitForScoreLookup(const ScoreLookup& lookup, int waitMs);

// Tests only: true while a lookup thread is out.
bool IsScoreLookupRunning();
