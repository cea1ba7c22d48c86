// allocation_counter_test.cpp -- the counting operator new sees every form of allocation, on the
// thread asked for: the allocation tests pass on a count of zero, so a counter that missed
// allocations would let them pass whatever the frames did.
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

namespace {

// Direct calls of the allocation functions, which the compiler may not leave out as it may a
// new-expression whose result goes unused.
void AllocateEveryForm() {
  ::operator delete(::operator new(24));
  ::operator delete[](::operator new[](24));
  ::operator delete(::operator new(24, std::nothrow), std::nothrow);
  ::operator delete[](::operator new[](24, std::nothrow), std::nothrow);
  ::operator delete(::operator new(24, std::align_val_t{64}), std::align_val_t{64});
  ::operator delete[](::operator new[](24, std::align_val_t{64}), std::align_val_t{64});
  ::operator delete(::operator new(0, std::align_val_t{64}, std::nothrow), std::align_val_t{64});
}
constexpr long kForms = 7;

TEST(AllocationCounterTest, CountsEveryFormOnThisThreadAndOnEveryThread) {
  const AllocationCounter mine(AllocationCounter::kThisThread);
  const AllocationCounter all(AllocationCounter::kEveryThread);
  AllocateEveryForm();
  EXPECT_EQ(mine.Count(), kForms);
  EXPECT_GE(all.Count(), kForms);

  // Starting a thread allocates on this one, so the counts are taken once it runs.
  std::atomic<bool> go{false};
  std::thread other([&go] {
    while (!go.load()) std::this_thread::yield();
    AllocateEveryForm();
  });
  const long mineBefore = mine.Count();
  const long allBefore = all.Count();
  go.store(true);
  other.join();
  EXPECT_EQ(mine.Count(), mineBefore) << "another thread's allocations counted as this one's";
  EXPECT_GE(all.Count() - allBefore, kForms);
}

}  // namespace
