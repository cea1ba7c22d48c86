// host_clock.cpp -- the default monotonic clock and the hook that replaces its milliseconds.
#include "platform/host_clock.h"

#include <chrono>

namespace {

std::uint32_t SteadyMilliseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967295; an unsigned
  // difference across the wrap still holds: 5 - 4294967290 gives 11.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

MillisecondSource g_millisecondSource = SteadyMilliseconds;

}  // namespace

std::uint32_t ReadMilliseconds() { return g_millisecondSource(); }

// Reads steady_clock directly, so a source set through SetMillisecondSource does not affect it.
std::uint64_t ReadMicroseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SetMillisecondSource(MillisecondSource source) {
  // Null is never stored, so ReadMilliseconds can call the pointer unchecked.
  g_millisecondSource = source != nullptr ? source : SteadyMilliseconds;
}
