// headless/host_events.h -- a headless event source: tests queue the events the loop will see.
#pragma once

#include "platform/host_events.h"

class ScriptedEventSource : public EventSource {
 public:
  static constexpr int kCapacity = 64;

  // False when the queue is full.
  bool Push(HostEventKind kind);
  int Pending() const { return count_; }
  // Total milliseconds the loop asked to sleep; nothing actually sleeps.
  unsigned long SleptMilliseconds() const { return slept_; }

  bool PollEvent(HostEvent& event) override;
  // With nothing queued there is nothing to wait for: reports failure instead of hanging.
  bool WaitEvent(HostEvent& event) override;
  void PostClose() override { Push(HostEventKind::Close); }
  void Sleep(unsigned milliseconds) override { slept_ += milliseconds; }

 private:
  HostEventKind queue_[kCapacity] = {};
  int head_ = 0;
  int count_ = 0;
  unsigned long slept_ = 0;
};
