// stoppable_thread.cpp -- starting, stopping and the interruptible sleep of a background thread.
#include "server/core/stoppable_thread.h"

#include <utility>

// Runs a body on one thread and lets Stop cut its sleep short through a flag and a condition
// variable.
void CStoppableThread::Start(std::function<void()> body) {
  Stop();
  stopping_ = false;
  thread_ = std::thread(std::move(body));
}

void CStoppableThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so SleepUntil cannot miss the wake-up between testing and waiting.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool CStoppableThread::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_until(lock, deadline, [this] { return stopping_; });
}
