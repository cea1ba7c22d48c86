// host_input.h -- the keyboard and mouse devices whose whole state the game reads every frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostWindow;

// Results of device calls, HRESULT-like: Ok is success, every other value a failure.
enum class InputResult : std::int32_t {
  Ok = 0,
  InputLost,    // access was taken away since the last read; ask again
  NotAcquired,  // access was never granted or was given up
  Denied,       // access cannot be granted now (the window does not have the input focus)
  Failed,       // anything else
};

enum class InputDeviceKind { Keyboard, Mouse };

// Keyboard state: 256 bytes, one per classic PC key code. Mouse state: 16 bytes, relative
// x, y, wheel (32-bit each), then buttons left, right, middle, first extra. Bit 7 is down.
inline constexpr std::size_t kKeyboardStateSize = 256;
inline constexpr std::size_t kMouseStateSize = 16;

inline constexpr std::size_t StateSizeOf(InputDeviceKind kind) {
  return kind == InputDeviceKind::Keyboard ? kKeyboardStateSize : kMouseStateSize;
}

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Binds the device to the window whose input focus gates every read.
  virtual InputResult SetCooperativeLevel(HostWindow* window) = 0;
  // Mouse only: movement reported as relative to the previous read.
  virtual InputResult SetRelativeAxes() = 0;
  virtual InputResult Acquire() = 0;
  virtual void Unacquire() = 0;
  // Copies the whole state (size must be the kind's state size) into buffer.
  virtual InputResult GetDeviceState(void* buffer, std::size_t size) = 0;
};

// The input system the devices come from (g_pDInput holds it).
class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // A new device owned by the caller, or null.
  virtual InputDevice* CreateDevice(InputDeviceKind kind) = 0;
};
