// headless/host_input.cpp -- scripted devices: state copied from the test's script.
#include "platform/headless/host_input.h"

#include <cstring>

namespace {

class ScriptedInputDevice : public InputDevice {
 public:
  ScriptedInputDevice(InputScript* script, InputDeviceKind kind) : script_(script), kind_(kind) {}

  InputResult SetCooperativeLevel(HostWindow*) override { return InputResult::Ok; }
  InputResult SetRelativeAxes() override {
    return kind_ == InputDeviceKind::Mouse ? InputResult::Ok : InputResult::Failed;
  }

  InputResult Acquire() override {
    ++script_->acquireCalls;
    if (script_->inputLostAcquires > 0) {
      --script_->inputLostAcquires;
      return InputResult::InputLost;
    }
    if (!script_->focused) return InputResult::Denied;
    acquired_ = true;
    return InputResult::Ok;
  }

  void Unacquire() override { acquired_ = false; }

  InputResult GetDeviceState(void* buffer, std::size_t size) override {
    const bool keyboard = kind_ == InputDeviceKind::Keyboard;
    if (size != StateSizeOf(kind_)) return InputResult::Failed;
    if (!script_->focused && acquired_) {
      acquired_ = false;
      return InputResult::InputLost;
    }
    if (!acquired_) return InputResult::NotAcquired;
    std::memcpy(buffer, keyboard ? script_->keyboard : script_->mouse, size);
    return InputResult::Ok;
  }

 private:
  InputScript* script_;
  InputDeviceKind kind_;
  bool acquired_ = false;
};

}  // namespace

InputDevice* ScriptedInputSystem::CreateDevice(InputDeviceKind kind) {
  if (script_->failCreate) return nullptr;
  return new ScriptedInputDevice(script_, kind);
}
