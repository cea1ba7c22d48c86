// headless/host_events.cpp -- a fixed ring of queued events for headless runs of the loop.
#include "platform/headless/host_events.h"

bool ScriptedEventSource::Push(HostEventKind kind) {
  if (count_ == kCapacity) return false;
  queue_[(head_ + count_) % kCapacity] = kind;
  ++count_;
  return true;
}

bool ScriptedEventSource::PollEvent(HostEvent& event) {
  if (count_ == 0) return false;
  event.kind = queue_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

bool ScriptedEventSource::WaitEvent(HostEvent& event) { return PollEvent(event); }
