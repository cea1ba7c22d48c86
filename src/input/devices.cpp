// devices.cpp -- creating, polling, re-acquiring and releasing the keyboard and mouse.
#include "input/devices.h"

#include <cstring>

#include "input/input_state.h"
#include "platform/host_window.h"

InputSystem* g_pDInput = nullptr;
InputDevice* g_pKeyboard = nullptr;
InputDevice* g_pMouse = nullptr;

namespace {

bool InitDevice(InputDevice*& device, InputDeviceKind kind) {
  if (g_pDInput == nullptr) return false;
  device = g_pDInput->CreateDevice(kind);
  if (device == nullptr) return false;
  if (device->SetCooperativeLevel(g_hWnd) != InputResult::Ok) return false;
  if (kind == InputDeviceKind::Mouse && device->SetRelativeAxes() != InputResult::Ok) return false;
  device->Acquire();  // without the focus now, the first poll with it acquires
  return true;
}

void PollDevice(InputDevice* device, void* state, std::size_t size) {
  if (device == nullptr) return;
  const InputResult read = device->GetDeviceState(state, size);
  if (read == InputResult::Ok) return;
  // Whatever the platform left in the buffer is not this frame's input: a button held when
  // the focus went away would otherwise stay held until the focus came back.
  std::memset(state, 0, size);
  if (read != InputResult::InputLost && read != InputResult::NotAcquired) return;
  for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
    if (device->Acquire() != InputResult::InputLost) break;
  }
}

void ReleaseDevice(InputDevice*& device) {
  if (device == nullptr) return;
  device->Unacquire();
  delete device;
  device = nullptr;
}

}  // namespace

bool CreateInputSystem(InputSystem* system) {
  g_pDInput = system;
  return system != nullptr;
}

bool InitKeyboard() { return InitDevice(g_pKeyboard, InputDeviceKind::Keyboard); }

bool InitMouse() { return InitDevice(g_pMouse, InputDeviceKind::Mouse); }

void PollKeyboard() { PollDevice(g_pKeyboard, g_keyState, sizeof g_keyState); }

void PollMouse() { PollDevice(g_pMouse, &g_mouseState, sizeof g_mouseState); }

void ReplaceInputSystem(InputSystem* system) {
  ReleaseInput();
  CreateInputSystem(system);
  InitKeyboard();
  InitMouse();
}

void ReleaseInput() {
  ReleaseDevice(g_pKeyboard);
  ReleaseDevice(g_pMouse);
  delete g_pDInput;
  g_pDInput = nullptr;
}
