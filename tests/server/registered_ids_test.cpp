// registered_ids_test.cpp -- the in-memory id set: the lowest free id at every fill, checked against a plain search.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/store/registered_ids.h"

namespace {

// The slow, obvious answer the set must agree with.
std::uint16_t LowestFreeByScan(const std::vector<bool>& taken) {
  for (int id = 1; id <= kHighestUserId; ++id) {
    if (!taken[static_cast<std::size_t>(id)]) return static_cast<std::uint16_t>(id);
  }
  return 0;
}

struct Fill {
  const char* name;
  int takenUpTo;                      // ids 1..takenUpTo are taken
  std::vector<int> alsoTaken;         // and these
  std::vector<int> holes;             // but not these
};

TEST(RegisteredIdsTest, LowestFreeAgreesWithAScanAtEveryFill) {
  const Fill fills[] = {
      {"empty", 0, {}, {}},
      {"one taken", 1, {}, {}},
      {"a word's worth less one", 62, {}, {}},
      {"first word full", 63, {}, {}},
      {"first summary word full", 4095, {}, {}},
      {"holes at word edges", 5000, {65535}, {63, 64, 127, 4095, 4096}},
      {"only high ids taken", 0, {65535, 65534, 40000}, {}},
      {"all but the last", 65534, {}, {}},
      {"all but one in the middle", 65535, {}, {40000}},
      {"full", 65535, {}, {}},
  };
  for (const Fill& fill : fills) {
    SCOPED_TRACE(fill.name);
    auto ids = std::make_unique<CRegisteredIds>();
    std::vector<bool> taken(kHighestUserId + 1, false);
    auto take = [&](int id) {
      ids->Add(static_cast<std::uint16_t>(id));
      taken[static_cast<std::size_t>(id)] = true;
    };
    std::vector<bool> hole(kHighestUserId + 1, false);
    for (int id : fill.holes) hole[static_cast<std::size_t>(id)] = true;
    for (int id = 1; id <= fill.takenUpTo; ++id) {
      if (!hole[static_cast<std::size_t>(id)]) take(id);
    }
    for (int id : fill.alsoTaken) take(id);

    // Registering one after another hands out the free ids in order until none is left.
    for (int step = 0; step < 70; ++step) {
      const std::uint16_t expected = LowestFreeByScan(taken);
      ASSERT_EQ(ids->LowestFree(), expected) << "step " << step;
      if (expected == 0) break;
      EXPECT_FALSE(ids->Contains(expected));
      take(expected);
      EXPECT_TRUE(ids->Contains(expected));
    }
  }
}

TEST(RegisteredIdsTest, ClearForgetsEveryIdButNeverHandsOutZero) {
  CRegisteredIds ids;
  for (int id = 1; id <= kHighestUserId; ++id) ids.Add(static_cast<std::uint16_t>(id));
  EXPECT_EQ(ids.LowestFree(), 0);
  ids.Clear();
  EXPECT_EQ(ids.LowestFree(), 1);
  EXPECT_FALSE(ids.Contains(65535));
}

}  // namespace
