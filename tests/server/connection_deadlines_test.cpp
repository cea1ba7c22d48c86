// connection_deadlines_test.cpp -- the deadline lists against a plain list, through random joins and leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "server/protocol/connection_deadlines.h"

namespace {

using List = CConnectionDeadlines::List;

// The slow, obvious bookkeeping the lists must agree with.
struct Listed {
  int slot;
  List list;
  std::int64_t at;
};

// The first entry of `list` in the order it joined, or -1.
int OldestByScan(const std::vector<Listed>& listed, List list) {
  for (const Listed& entry : listed) {
    if (entry.list == list) return entry.slot;
  }
  return -1;
}

TEST(ConnectionDeadlinesTest, AgreesWithAPlainListThroughRandomJoinsAndLeaves) {
  constexpr int kSlots = 64;
  // As in the server: each list adds its own fixed delay to a clock that never runs back.
  constexpr std::int64_t kDelay[CConnectionDeadlines::kListCount] = {250, 3000};
  CConnectionDeadlines deadlines;
  deadlines.Reset(kSlots);
  std::vector<Listed> listed;  // in the order entries joined
  std::mt19937 random(6370);
  std::int64_t now = 0;
  for (int step = 0; step < 20000; ++step) {
    now += static_cast<std::int64_t>(random() % 40);
    const int slot = static_cast<int>(random() % kSlots);
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Listed& e) { return e.slot == slot; });
    if (random() % 3 == 0 || found != listed.end()) {
      deadlines.Remove(slot);  // a slot on no list is left alone
      if (found != listed.end()) listed.erase(found);
    }
    if (random() % 3 != 0) {
      const List list = random() % 2 == 0 ? CConnectionDeadlines::kSilent : CConnectionDeadlines::kBusy;
      deadlines.Add(slot, list, now + kDelay[list]);
      listed.push_back({slot, list, now + kDelay[list]});
    }

    ASSERT_EQ(deadlines.Oldest(CConnectionDeadlines::kSilent), OldestByScan(listed, CConnectionDeadlines::kSilent));
    ASSERT_EQ(deadlines.Oldest(CConnectionDeadlines::kBusy), OldestByScan(listed, CConnectionDeadlines::kBusy));
    std::int64_t earliest = -1;
    for (const Listed& entry : listed) {
      if (earliest < 0 || entry.at < earliest) earliest = entry.at;
    }
    ASSERT_EQ(deadlines.Earliest(), earliest);
    // Expired hands out every entry whose deadline passed, and only those.
    const std::int64_t probe = now + static_cast<std::int64_t>(random() % 3500);
    const int expired = deadlines.Expired(probe);
    if (earliest >= 0 && earliest <= probe) {
      ASSERT_GE(expired, 0);
      const auto entry = std::find_if(listed.begin(), listed.end(), [&](const Listed& e) { return e.slot == expired; });
      ASSERT_NE(entry, listed.end());
      ASSERT_LE(entry->at, probe);
    } else {
      ASSERT_EQ(expired, -1);
    }
  }
}

}  // namespace
