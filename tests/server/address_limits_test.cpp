// address_limits_test.cpp -- per-address counting: source addresses, connection caps, new-id token buckets.
#include "server/protocol/address_limits.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <map>
#include <random>
#include <string>

namespace {

constexpr std::int64_t kMinute = 60000;

sockaddr_storage Sockaddr(const char* text) {
  sockaddr_storage storage{};
  if (std::string(text).find(':') == std::string::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, text, &v4.sin_addr), 1) << text;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
  }
  return storage;
}

SourceAddress Source(const char* text) { return SourceFromSockaddr(Sockaddr(text)); }

std::string Formatted(const char* text) {
  char out[64];
  FormatSource(Source(text), out, sizeof out);
  return out;
}

SourceAddress V4(std::uint32_t n) {
  SourceAddress source;
  source.bits = n;
  return source;
}

TEST(SourceAddress, CountsAnIpv4AddressOrAnIpv6Slash64) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"127.0.0.2", "127.0.0.2", true},
      {"127.0.0.2", "127.0.0.3", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},  // one /64
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:10.1.2.3", "10.1.2.3", true},  // mapped IPv4 on a dual-stack listener
      {"::a01:203", "10.1.2.3", false},       // an IPv6 address with the same low bits is not it
      {"0.0.0.1", "::1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Source(c.a) == Source(c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(SourceAddress, FormatsAsTheLogShowsIt) {
  EXPECT_EQ(Formatted("127.0.0.2"), "127.0.0.2");
  EXPECT_EQ(Formatted("::ffff:192.168.1.20"), "192.168.1.20");
  EXPECT_EQ(Formatted("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  char tiny[4];
  FormatSource(Source("192.168.100.200"), tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "192");
}

TEST(ConnectionCounts, CapsEachAddressAndFreesOnRelease) {
  CConnectionCounts counts;
  counts.Reset(16, 3, 1234);
  const SourceAddress a = V4(1), b = V4(2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(counts.TryOpen(a)) << i;
  EXPECT_FALSE(counts.TryOpen(a));
  EXPECT_EQ(counts.OpenFrom(a), 3);
  EXPECT_TRUE(counts.TryOpen(b));
  counts.Release(a);
  EXPECT_TRUE(counts.TryOpen(a));
  EXPECT_FALSE(counts.TryOpen(a));

  CConnectionCounts uncapped;
  uncapped.Reset(16, 0, 1);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(uncapped.TryOpen(a));
  EXPECT_EQ(uncapped.OpenFrom(a), 16);
}

// Opening and closing in random order over many addresses, against a plain map: a removal that
// breaks a probe run would lose or double an address's count.
TEST(ConnectionCounts, KeepsEveryCountThroughRandomOpensAndCloses) {
  constexpr int kConnections = 512;
  for (std::uint64_t seed : {0ull, 7ull, 0xDEADBEEFull}) {
    CConnectionCounts counts;
    counts.Reset(kConnections, 4, seed);
    std::map<std::uint64_t, int> expected;
    std::vector<std::uint64_t> open;
    std::mt19937_64 random(seed);
    for (int step = 0; step < 20000; ++step) {
      const bool close = !open.empty() && (open.size() >= kConnections || random() % 2 == 0);
      if (close) {
        const std::size_t at = random() % open.size();
        counts.Release(V4(static_cast<std::uint32_t>(open[at])));
        --expected[open[at]];
        open[at] = open.back();
        open.pop_back();
      } else {
        const std::uint64_t address = random() % 300;  // few enough that caps are reached
        const bool admitted = counts.TryOpen(V4(static_cast<std::uint32_t>(address)));
        ASSERT_EQ(admitted, expected[address] < 4) << "step " << step;
        if (admitted) {
          ++expected[address];
          open.push_back(address);
        }
      }
    }
    for (const auto& [address, count] : expected) {
      ASSERT_EQ(counts.OpenFrom(V4(static_cast<std::uint32_t>(address))), count) << address;
    }
  }
}

TEST(NewIdBuckets, AllowsABurstThenOneTokenPerIntervalPerAddress) {
  CNewIdBuckets buckets;
  buckets.Reset(4, 64, 99);
  const SourceAddress a = V4(1), b = V4(2);
  const std::int64_t start = 1000000;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(buckets.TryTake(a, start)) << i;
  EXPECT_FALSE(buckets.TryTake(a, start));
  EXPECT_TRUE(buckets.TryTake(b, start)) << "another address has its own bucket";
  struct Step {
    std::int64_t at;
    bool allowed;
  };
  // 4 a minute: one token back every 15 s.
  const Step steps[] = {
      {start + 14999, false}, {start + 15000, true}, {start + 15001, false},
      {start + 29999, false}, {start + 30000, true}, {start + 30000 + 2 * kMinute, true},
      {start + 30000 + 2 * kMinute, true}, {start + 30000 + 2 * kMinute, true}, {start + 30000 + 2 * kMinute, true},
      {start + 30000 + 2 * kMinute, false},  // a long pause refills the bucket, never beyond its size
  };
  for (const Step& s : steps) {
    EXPECT_EQ(buckets.TryTake(a, s.at), s.allowed) << "at +" << s.at - start;
  }
}

TEST(NewIdBuckets, AGivenBackTokenCanBeTakenAgain) {
  CNewIdBuckets buckets;
  buckets.Reset(2, 64, 5);
  const SourceAddress a = V4(7);
  ASSERT_TRUE(buckets.TryTake(a, 0));
  ASSERT_TRUE(buckets.TryTake(a, 0));
  ASSERT_FALSE(buckets.TryTake(a, 0));
  buckets.GiveBack(a, 10);
  EXPECT_TRUE(buckets.TryTake(a, 10));
  EXPECT_FALSE(buckets.TryTake(a, 10));
}

TEST(NewIdBuckets, NoLimitWhenTheRateIsZero) {
  CNewIdBuckets buckets;
  buckets.Reset(0, 64, 5);
  EXPECT_FALSE(buckets.Limited());
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(buckets.TryTake(V4(1), 0));
}

// Spraying addresses: with every entry holding a bucket that is not full, newcomers share one
// bucket instead of growing the table; once the buckets have filled up, their entries serve again.
TEST(NewIdBuckets, AddressesBeyondTheTableShareOneBucket) {
  CNewIdBuckets buckets;
  buckets.Reset(2, 8, 3);  // one set of eight entries
  for (std::uint32_t a = 0; a < 8; ++a) ASSERT_TRUE(buckets.TryTake(V4(a), 0)) << a;
  int allowed = 0;
  for (std::uint32_t a = 100; a < 1100; ++a) allowed += buckets.TryTake(V4(a), 0) ? 1 : 0;
  EXPECT_EQ(allowed, 2) << "a thousand fresh addresses got more than one bucket's worth";
  EXPECT_TRUE(buckets.TryTake(V4(3), 0)) << "an address with an entry keeps its own bucket";
  // A minute later every bucket is full again: fresh addresses get entries of their own.
  for (std::uint32_t a = 2000; a < 2008; ++a) {
    EXPECT_TRUE(buckets.TryTake(V4(a), kMinute)) << a;
    EXPECT_TRUE(buckets.TryTake(V4(a), kMinute)) << a;
  }
}

TEST(NewIdBuckets, LogsAnAddressRefusalOnceAMinute) {
  CNewIdBuckets buckets;
  buckets.Reset(1, 64, 11);
  const SourceAddress a = V4(1), b = V4(2);
  ASSERT_TRUE(buckets.TryTake(a, 0));
  ASSERT_TRUE(buckets.TryTake(b, 0));
  EXPECT_TRUE(buckets.ShouldLogRefusal(a, 100));
  EXPECT_FALSE(buckets.ShouldLogRefusal(a, 200));
  EXPECT_TRUE(buckets.ShouldLogRefusal(b, 200)) << "each address is logged on its own";
  EXPECT_FALSE(buckets.ShouldLogRefusal(a, 100 + kMinute - 1));
  EXPECT_TRUE(buckets.ShouldLogRefusal(a, 100 + kMinute));
}

}  // namespace
