// host_input_focus.cpp -- the focus-bound access rule of the keyboard and mouse devices.
#include "platform/host_input_focus.h"

InputResult FocusBoundInputDevice::Acquire() {
  if (!HasFocus()) return InputResult::Denied;
  // Only a change from no access to access runs the hook; acquiring again while held just returns
  // Ok.
  if (!acquired_) OnAccessRegained();
  acquired_ = true;
  return InputResult::Ok;
}

InputResult FocusBoundInputDevice::GetDeviceState(void* buffer, std::size_t size) {
  if (size != StateSizeOf(kind_)) return InputResult::Failed;
  if (!acquired_) return InputResult::NotAcquired;
  if (!HasFocus()) {
    // Makes later reads return NotAcquired, even with the focus back, until Acquire succeeds.
    acquired_ = false;
    return InputResult::InputLost;
  }
  ReadState(buffer);
  return InputResult::Ok;
}
