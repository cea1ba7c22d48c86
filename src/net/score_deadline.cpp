// score_deadline.cpp -- the exchange bound on the monotonic clock.
#include "net/score_deadline.h"

#include <chrono>

namespace {
// One deadline shared by the whole process: each start replaces the one before.
std::chrono::steady_clock::time_point s_deadline;
}  // namespace

void StartScoreDeadline() {
  s_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScoreExchangeBoundMs);
}

int ScoreTimeLeftMs() {
  // The cast truncates, so 0.9 ms left already counts as run out.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      s_deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
