// address_limits.cpp -- what one source address may hold: open connections, and how fast it takes new ids.
#include "server/protocol/address_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr std::int64_t kMinuteMs = 60000;

// The seed keeps an attacker from choosing addresses that all land on one entry or one probe run.
std::uint64_t Mix(const SourceAddress& source, std::uint64_t seed) {
  std::uint64_t x = source.bits ^ seed ^ (source.v6 ? 0x9E3779B97F4A7C15ull : 0);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t size = 1;
  while (size < n) {
    size <<= 1;
  }
  return size;
}

}  // namespace

SourceAddress SourceFromSockaddr(const sockaddr_storage& address) {
  SourceAddress source;
  if (address.ss_family == AF_INET) {
    source.bits = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
  } else if (address.ss_family == AF_INET6) {
    const std::uint8_t* bytes = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr;
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
      source.bits = std::uint64_t{bytes[12]} << 24 | std::uint64_t{bytes[13]} << 16 | std::uint64_t{bytes[14]} << 8 |
                    bytes[15];
    } else {
      source.v6 = true;
      for (int i = 0; i < 8; ++i) {
        source.bits = source.bits << 8 | bytes[i];
      }
    }
  }
  return source;
}

void FormatSource(const SourceAddress& source, char* out, std::size_t size) {
  if (size == 0) {
    return;
  }
  char text[INET6_ADDRSTRLEN + 4] = {};
  if (source.v6) {
    in6_addr address{};
    for (int i = 0; i < 8; ++i) {
      address.s6_addr[i] = static_cast<std::uint8_t>(source.bits >> (56 - 8 * i));
    }
    inet_ntop(AF_INET6, &address, text, sizeof text);
    std::snprintf(out, size, "%s/64", text);
  } else {
    in_addr address{};
    address.s_addr = htonl(static_cast<std::uint32_t>(source.bits));
    inet_ntop(AF_INET, &address, text, sizeof text);
    std::snprintf(out, size, "%s", text);
  }
}

void CConnectionCounts::Reset(int connections, int perAddress, std::uint64_t seed) {
  entries_.assign(PowerOfTwoAtLeast(2 * static_cast<std::size_t>(connections > 0 ? connections : 1)), Entry{});
  mask_ = entries_.size() - 1;
  perAddress_ = perAddress;
  seed_ = seed;
}

std::size_t CConnectionCounts::Find(const SourceAddress& source) const {
  std::size_t i = Mix(source, seed_) & mask_;
  while (entries_[i].count != 0 && !(entries_[i].key == source)) {
    i = (i + 1) & mask_;
  }
  return i;
}

bool CConnectionCounts::TryOpen(const SourceAddress& source) {
  Entry& entry = entries_[Find(source)];
  if (perAddress_ > 0 && entry.count >= perAddress_) {
    return false;
  }
  entry.key = source;
  ++entry.count;
  return true;
}

void CConnectionCounts::Release(const SourceAddress& source) {
  std::size_t hole = Find(source);
  if (entries_[hole].count == 0 || --entries_[hole].count > 0) {
    return;
  }
  // Deleting from a linear probe: move later entries of the run back into the hole, so no lookup
  // ever stops short at an empty entry that used to be in its way.
  for (std::size_t next = (hole + 1) & mask_; entries_[next].count != 0; next = (next + 1) & mask_) {
    const std::size_t home = Mix(entries_[next].key, seed_) & mask_;
    // The entry may move to the hole only when the hole lies on its way from home to where it sits.
    if (((next - home) & mask_) >= ((next - hole) & mask_)) {
      entries_[hole] = entries_[next];
      entries_[next].count = 0;
      hole = next;
    }
  }
}

int CConnectionCounts::OpenFrom(const SourceAddress& source) const { return entries_[Find(source)].count; }

void CNewIdBuckets::Reset(int perMinute, int entries, std::uint64_t seed) {
  perMinute_ = perMinute > 0 ? perMinute : 0;
  sets_ = static_cast<std::size_t>((entries > 0 ? entries : 1) + kWays - 1) / kWays;
  entries_.assign(perMinute_ > 0 ? sets_ * kWays : 0, Entry{});
  shared_ = Entry{};
  shared_.used = true;
  seed_ = seed;
}

CNewIdBuckets::Entry* CNewIdBuckets::Lookup(const SourceAddress& source, std::int64_t nowMs, bool claim) {
  Entry* set = entries_.data() + (Mix(source, seed_) % sets_) * kWays;
  Entry* spare = nullptr;
  for (int way = 0; way < kWays; ++way) {
    Entry& entry = set[way];
    if (entry.used && entry.key == source) {
      return &entry;
    }
    // A bucket that has filled up again says nothing an absent one would not.
    if (spare == nullptr && (!entry.used || entry.fullAt <= nowMs * perMinute_)) {
      spare = &entry;
    }
  }
  if (!claim || spare == nullptr) {
    return &shared_;
  }
  *spare = Entry{};
  spare->key = source;
  spare->used = true;
  return spare;
}

bool CNewIdBuckets::TryTake(const SourceAddress& source, std::int64_t nowMs, int count) {
  if (perMinute_ == 0) {
    return true;
  }
  if (count < 1 || count > perMinute_) {
    return count < 1;
  }
  // In units of ms × perMinute a token takes one minute's ms to come back and the bucket holds
  // perMinute of them, so all of this is whole numbers.
  const std::int64_t now = nowMs * perMinute_;
  const std::int64_t token = kMinuteMs * count;
  Entry* entry = Lookup(source, nowMs, true);
  const std::int64_t from = entry->fullAt > now ? entry->fullAt : now;
  if (from + token - now > kMinuteMs * perMinute_) {
    return false;
  }
  entry->fullAt = from + token;
  return true;
}

void CNewIdBuckets::GiveBack(const SourceAddress& source, std::int64_t nowMs) {
  if (perMinute_ == 0) {
    return;
  }
  // Its own entry went only once full, a token interval after the take; by then the token came
  // back anyway. Otherwise the token came from the shared bucket.
  Entry* entry = Lookup(source, nowMs, false);
  entry->fullAt -= kMinuteMs;
}

bool CNewIdBuckets::ShouldLogRefusal(const SourceAddress& source, std::int64_t nowMs) {
  Entry* entry = perMinute_ == 0 ? &shared_ : Lookup(source, nowMs, false);
  if (entry->loggedAt >= 0 && nowMs - entry->loggedAt < kMinuteMs) {
    return false;
  }
  entry->loggedAt = nowMs;
  return true;
}

void CAddressLimits::Reset(int connections, int perAddress, int newIdsPerMinute,
                           int proofFramesPerMinute) {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = reinterpret_cast<std::uintptr_t>(this) ^ static_cast<std::uint64_t>(std::time(nullptr));
  }
  perAddress_ = perAddress > 0 ? perAddress : 0;
  newIdsPerMinute_ = newIdsPerMinute > 0 ? newIdsPerMinute : 0;
  counts_.Reset(connections, perAddress_, seed);
  buckets_.Reset(newIdsPerMinute_, kNewIdBucketEntries, seed * 0x9E3779B97F4A7C15ull + 1);
  proofFramesPerMinute_ = proofFramesPerMinute > 0 ? proofFramesPerMinute : 0;
  proofFrames_.Reset(proofFramesPerMinute_, kNewIdBucketEntries, seed * 0xC2B2AE3D27D4EB4Full + 3);
  capLoggedAt_ = -1;
}

bool CAddressLimits::Admit(const SourceAddress& source, std::int64_t nowMs) {
  if (counts_.TryOpen(source)) {
    return true;
  }
  if (capLoggedAt_ < 0 || nowMs - capLoggedAt_ >= kMinuteMs) {
    capLoggedAt_ = nowMs;
    char address[64];
    FormatSource(source, address, sizeof address);
    std::fprintf(stderr, "quolva-server: %s holds %d connections, the most one address may; closing its further ones "
                 "(logged once a minute)\n", address, perAddress_);
  }
  return false;
}

void CAddressLimits::Leave(const SourceAddress& source) { counts_.Release(source); }

bool CAddressLimits::TakeNewIdToken(const SourceAddress& source, std::int64_t nowMs) {
  return buckets_.TryTake(source, nowMs);
}

void CAddressLimits::SettleNewIdToken(const SourceAddress& source, bool tookNewId, std::int64_t nowMs) {
  if (!tookNewId) {
    buckets_.GiveBack(source, nowMs);
  }
}

void CAddressLimits::NoteNewIdRefused(const SourceAddress& source, std::int64_t nowMs) {
  if (buckets_.ShouldLogRefusal(source, nowMs)) {
    char address[64];
    FormatSource(source, address, sizeof address);
    std::fprintf(stderr, "quolva-server: %s asks for more than %d new ids a minute; no id for it for now "
                 "(logged once a minute per address)\n", address, newIdsPerMinute_);
  }
}

bool CAddressLimits::TakeProofFrames(const SourceAddress& source, int frames, std::int64_t nowMs) {
  if (proofFrames_.TryTake(source, nowMs, frames)) {
    return true;
  }
  if (proofFrames_.ShouldLogRefusal(source, nowMs)) {
    char address[64];
    FormatSource(source, address, sizeof address);
    std::fprintf(stderr, "quolva-server: %s sends proofs of more than %d frames a minute; closing them unread "
                 "for now (logged once a minute per address)\n", address, proofFramesPerMinute_);
  }
  return false;
}
