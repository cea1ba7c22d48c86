// address_limits.h -- what one source address may hold: open connections, and how fast it takes new ids.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// New ids one address may take per minute, and at once after a quiet minute.
inline constexpr int kDefaultNewIdsPerMinute = 4;
// Proof frames one address may have replayed per minute, and at once after a quiet minute: one
// proof of the longest stage time a proof holds, or about 18 minutes of play every minute.
inline constexpr int kDefaultProofFramesPerMinute = 65535;
// Connections one address may hold open at once; a game holds one at a time.
inline constexpr int kDefaultConnectionsPerAddress = 64;
// Addresses whose id allowance is remembered at once. An address with a whole allowance again
// needs no entry, so the table only has to hold the addresses that took an id lately.
inline constexpr int kNewIdBucketEntries = 4096;

// Where a connection comes from, as the limits count it: an IPv4 address, or the /64 of an IPv6
// one (a single household or machine is handed a whole /64). IPv4-mapped IPv6 counts as IPv4.
struct SourceAddress {
  std::uint64_t bits = 0;
  bool v6 = false;
  bool operator==(const SourceAddress&) const = default;
};

SourceAddress SourceFromSockaddr(const sockaddr_storage& address);
// "127.0.0.2" or "2001:db8:1:2::/64", always terminated (truncated to size).
void FormatSource(const SourceAddress& source, char* out, std::size_t size);

// Open connections per source address. The memory is fixed by Reset: it holds every address of
// up to `connections` open connections, so accepting never allocates.
class CConnectionCounts {
 public:
  // perAddress 0: no cap (connections are still counted).
  void Reset(int connections, int perAddress, std::uint64_t seed);
  // Counts one more connection from source; false (counting nothing) when it already holds its cap.
  bool TryOpen(const SourceAddress& source);
  // Every successful TryOpen is matched by one Release when its connection closes.
  void Release(const SourceAddress& source);
  int OpenFrom(const SourceAddress& source) const;

 private:
  struct Entry {
    SourceAddress key;
    int count = 0;  // 0: an empty entry
  };
  std::size_t Find(const SourceAddress& source) const;  // its entry, or the empty one where it would go

  std::vector<Entry> entries_;  // open addressing, linear probing; a power of two, never above half full
  std::size_t mask_ = 0;
  int perAddress_ = 0;
  std::uint64_t seed_ = 0;
};

// A token bucket per source address: perMinute tokens a minute, holding at most perMinute (new
// ids, one token each; proof frames, a token a frame). Kept as the time at which the bucket is full again, so an entry whose time has passed
// holds nothing worth keeping and may be taken by another address. Addresses that find no entry
// (more addresses taking ids at once than the table holds) share one bucket of the same size.
class CNewIdBuckets {
 public:
  // perMinute 0: no limit. entries is rounded up to a whole number of sets.
  void Reset(int perMinute, int entries, std::uint64_t seed);
  bool Limited() const { return perMinute_ > 0; }
  // Takes count tokens from the address's bucket; false (taking none) when it has fewer left.
  bool TryTake(const SourceAddress& source, std::int64_t nowMs, int count = 1);
  // Returns a token taken by TryTake that no new id used (the hello came from a known player).
  void GiveBack(const SourceAddress& source, std::int64_t nowMs);
  // True for the first refusal of an address in a minute: the ones worth a log line.
  bool ShouldLogRefusal(const SourceAddress& source, std::int64_t nowMs);

 private:
  static constexpr int kWays = 8;
  struct Entry {
    SourceAddress key;
    bool used = false;
    std::int64_t fullAt = 0;     // when the bucket is whole again, in ms × perMinute
    std::int64_t loggedAt = -1;  // ms of the last refusal logged
  };
  Entry* Lookup(const SourceAddress& source, std::int64_t nowMs, bool claim);

  std::vector<Entry> entries_;
  Entry shared_;  // for the addresses that found no entry of their own
  std::size_t sets_ = 0;
  int perMinute_ = 0;
  std::uint64_t seed_ = 0;
};

// Everything the server decides per source address, with its log lines (at most one a minute for
// each address refused a new id, and one a minute for all connections refused at the cap).
// Used from the server's loop thread only.
class CAddressLimits {
 public:
  // connections: the most the server holds at once. 0 for perAddress or newIdsPerMinute: no limit.
  // proofFramesPerMinute 0: no limit.
  void Reset(int connections, int perAddress, int newIdsPerMinute,
             int proofFramesPerMinute = kDefaultProofFramesPerMinute);

  // Counts a new connection; false when its address already holds its share (close it unread).
  bool Admit(const SourceAddress& source, std::int64_t nowMs);
  // Once for every admitted connection, when it closes.
  void Leave(const SourceAddress& source);

  // A hello that may need a new id takes a token first; false when the address has none left.
  bool TakeNewIdToken(const SourceAddress& source, std::int64_t nowMs);
  // After the store answered a hello that held a token: tookNewId false (a known player, or a
  // batch that did not commit) gives the token back, so known players never use up the allowance.
  void SettleNewIdToken(const SourceAddress& source, bool tookNewId, std::int64_t nowMs);
  // A hello refused for want of a token.
  void NoteNewIdRefused(const SourceAddress& source, std::int64_t nowMs);

  // A proof about to be read takes a token for each of its frames, which its replay costs;
  // false (logged at most once a minute per address) when the address has too few left.
  bool TakeProofFrames(const SourceAddress& source, int frames, std::int64_t nowMs);

 private:
  CConnectionCounts counts_;
  CNewIdBuckets buckets_;
  CNewIdBuckets proofFrames_;
  int proofFramesPerMinute_ = 0;
  int perAddress_ = 0;
  int newIdsPerMinute_ = 0;
  std::int64_t capLoggedAt_ = -1;
};
