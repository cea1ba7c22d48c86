// stoppable_thread.h -- a background thread whose body sleeps between steps and ends at once on Stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The server's periodic workers (checkpoints, the summary line) wait between their steps here,
// so that a stop never waits out a whole interval.
//
// Invariants:
// - at most one body runs at a time; Start while one runs first stops it;
// - Stop returns only once the body has returned, and leaves the object ready for Start;
// - SleepUntil is called by the body only.
class CStoppableThread {
 public:
  CStoppableThread() = default;
  ~CStoppableThread() { Stop(); }
  CStoppableThread(const CStoppableThread&) = delete;
  CStoppableThread& operator=(const CStoppableThread&) = delete;

  void Start(std::function<void()> body);
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Sleeps until deadline; true when it came, false as soon as Stop is asked (the body then
  // returns).
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};
