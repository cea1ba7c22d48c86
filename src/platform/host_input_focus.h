// host_input_focus.h -- the access rule every keyboard and mouse device shares: reads follow the
// input focus of the window, and access lost with it comes back only through Acquire.
#pragma once

#include <cstddef>

#include "platform/host_input.h"

// A device whose reads succeed only while it holds access and its window has the focus. A read
// that finds the focus gone gives up access and reports InputLost once, NotAcquired afterwards.
class FocusBoundInputDevice : public InputDevice {
 public:
  explicit FocusBoundInputDevice(InputDeviceKind kind) : kind_(kind) {}

  InputResult SetRelativeAxes() override {
    return kind_ == InputDeviceKind::Mouse ? InputResult::Ok : InputResult::Failed;
  }
  // Denied without the focus.
  InputResult Acquire() override;
  void Unacquire() override { acquired_ = false; }
  InputResult GetDeviceState(void* buffer, std::size_t size) override;

 protected:
  InputDeviceKind kind() const { return kind_; }

 private:
  virtual bool HasFocus() = 0;
  // Acquire, when access is granted after a time without it.
  virtual void OnAccessRegained() {}
  // The whole state, StateSizeOf(kind()) bytes, read with access held and the focus present.
  virtual void ReadState(void* buffer) = 0;

  InputDeviceKind kind_;
  bool acquired_ = false;
};
