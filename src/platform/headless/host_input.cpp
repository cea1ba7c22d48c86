// headless/host_input.cpp -- scripted devices: state copied from the test's script.
#include "platform/headless/host_input.h"

#include <cstring>

#include "platform/host_input_focus.h"

namespace {

// Works through a pointer to the test's script, so a change made between two calls shows at the
// next one; the base class keeps the acquired flag and checks size, access and focus before
// ReadState runs.
class ScriptedInputDevice : public FocusBoundInputDevice {
 public:
  ScriptedInputDevice(InputScript* script, InputDeviceKind kind)
      : FocusBoundInputDevice(kind), script_(script) {}

  InputResult SetCooperativeLevel(HostWindow*) override { return InputResult::Ok; }

  InputResult Acquire() override {
    ++script_->acquireCalls;
    // Comes before the focus check: with the count at 2, two calls return InputLost even without
    // the focus, and the third reaches the base class.
    if (script_->inputLostAcquires > 0) {
      --script_->inputLostAcquires;
      return InputResult::InputLost;
    }
    return FocusBoundInputDevice::Acquire();
  }

 private:
  bool HasFocus() override { return script_->focused; }

  void ReadState(void* buffer) override {
    const bool keyboard = kind() == InputDeviceKind::Keyboard;
    std::memcpy(buffer, keyboard ? script_->keyboard : script_->mouse, StateSizeOf(kind()));
  }

  InputScript* script_;
};

}  // namespace

InputDevice* ScriptedInputSystem::CreateDevice(InputDeviceKind kind) {
  if (script_->failCreate) return nullptr;
  return new ScriptedInputDevice(script_, kind);
}
