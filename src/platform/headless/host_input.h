// headless/host_input.h -- headless keyboard and mouse fed by a test instead of hardware.
#pragma once

#include <cstdint>

#include "platform/host_input.h"

// What the scripted devices report; a test owns it and changes it between frames.
struct InputScript {
  std::uint8_t keyboard[kKeyboardStateSize] = {};
  std::uint8_t mouse[kMouseStateSize] = {};
  bool focused = true;             // without the focus reads fail and Acquire is denied
  int inputLostAcquires = 0;       // the next Acquire calls that report InputLost
  bool failCreate = false;         // CreateDevice returns null
  int acquireCalls = 0;            // counted across both devices
};

// Devices behave as the real ones do around focus: a read without focus fails (InputLost the
// first time after access was held, NotAcquired afterwards) and access comes back only through
// Acquire once the focus is back.
class ScriptedInputSystem : public InputSystem {
 public:
  explicit ScriptedInputSystem(InputScript* script) : script_(script) {}
  InputDevice* CreateDevice(InputDeviceKind kind) override;

 private:
  InputScript* script_;
};
