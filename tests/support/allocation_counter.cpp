// allocation_counter.cpp -- the global operator new and delete, counting every allocation.
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A thread's own count needs no synchronisation; the total is shared by every thread.
thread_local long t_allocations = 0;
// Constant-initialised, so allocations made by static constructors in other files are counted
// correctly too.
std::atomic<long> g_allocations{0};

// Reports failure as null and leaves throwing to the callers. The counts rise before malloc is
// tried, so a failed attempt counts as well.
void* CountedAllocation(std::size_t size) noexcept {
  ++t_allocations;
  // Relaxed order is enough because only the number matters; no other data is handed between
  // threads through it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the callers would take for running out of memory.
  return std::malloc(size == 0 ? 1 : size);
}

void* CountedAlignedAllocation(std::size_t size, std::align_val_t align) noexcept {
  ++t_allocations;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto alignment = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a whole number of alignments.
  const std::size_t wanted = size == 0 ? 1 : size;
  // Rounds up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128, and a
  // size of 0 becomes 64.
  return std::aligned_alloc(alignment, (wanted + alignment - 1) / alignment * alignment);
}

long CountFor(AllocationCounter::Scope scope) {
  return scope == AllocationCounter::kThisThread ? t_allocations : g_allocations.load();
}

}  // namespace

AllocationCounter::AllocationCounter(Scope scope) : scope_(scope), start_(CountFor(scope)) {}

// For kThisThread this reads the calling thread's count, so it must run on the thread that built
// the counter.
long AllocationCounter::Count() const { return CountFor(scope_) - start_; }

// free() is the right partner of the malloc() and aligned_alloc() above; GCC cannot see that
// they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once, not twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = CountedAlignedAllocation(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, align);
}

// No form of delete lowers a count: Count() tells how many allocations were made, not how many are
// still held.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
