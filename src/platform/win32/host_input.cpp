// win32/host_input.cpp -- DirectInput 8's system keyboard and mouse, read in the foreground only.
// Each poll reads the whole state and also the device's buffered changes since the last poll: a
// key or button pressed and let go between two frames (a quick click, a tap of Space) still
// shows as down for one frame, where the state alone would miss it.
#include <windows.h>
#include <dinput.h>

#include <cstring>

#include "platform/win32/host.h"
#include "platform/win32/host_window.h"

namespace {

// Changes kept between two polls; a frame never sees more than a few.
constexpr DWORD kBufferedChanges = 64;
constexpr std::size_t kMouseButtonsAt = 12;  // rgbButtons in the mouse state
constexpr std::uint8_t kDownBit = 0x80;

InputResult ToInputResult(HRESULT result) {
  if (SUCCEEDED(result)) return InputResult::Ok;
  switch (result) {
    case DIERR_INPUTLOST:
      return InputResult::InputLost;
    case DIERR_NOTACQUIRED:
      return InputResult::NotAcquired;
    case DIERR_OTHERAPPHASPRIO:
      return InputResult::Denied;  // the window is not in the foreground
    default:
      return InputResult::Failed;
  }
}

class DirectInputDevice : public InputDevice {
 public:
  DirectInputDevice(IDirectInputDevice8W* device, InputDeviceKind kind)
      : device_(device), kind_(kind) {}
  ~DirectInputDevice() override {
    device_->Unacquire();
    device_->Release();
  }
  DirectInputDevice(const DirectInputDevice&) = delete;
  DirectInputDevice& operator=(const DirectInputDevice&) = delete;

  // Data only while the window is in the foreground; other programs keep their access.
  InputResult SetCooperativeLevel(HostWindow* window) override {
    if (window == nullptr || window->hwnd == nullptr) return InputResult::Failed;
    return ToInputResult(
        device_->SetCooperativeLevel(window->hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
  }

  InputResult SetRelativeAxes() override {
    if (kind_ != InputDeviceKind::Mouse) return InputResult::Failed;
    DIPROPDWORD mode = {};
    mode.diph.dwSize = sizeof mode;
    mode.diph.dwHeaderSize = sizeof mode.diph;
    mode.diph.dwHow = DIPH_DEVICE;
    mode.dwData = DIPROPAXISMODE_REL;
    return ToInputResult(device_->SetProperty(DIPROP_AXISMODE, &mode.diph));
  }

  InputResult Acquire() override {
    const HRESULT result = device_->Acquire();
    // S_FALSE: it was acquired already, and nothing was lost in between.
    if (result == DI_OK) {
      // What was buffered while away is not this frame's, and a mouse's first movement after
      // an acquire is where the pointer is, not how far it went.
      DiscardBuffered();
      axesFresh_ = true;
    }
    return ToInputResult(result);
  }

  void Unacquire() override { device_->Unacquire(); }

  InputResult GetDeviceState(void* buffer, std::size_t size) override {
    const std::size_t expected =
        kind_ == InputDeviceKind::Keyboard ? kKeyboardStateSize : sizeof(DIMOUSESTATE);
    if (buffer == nullptr || size != expected) return InputResult::Failed;
    const InputResult read =
        ToInputResult(device_->GetDeviceState(static_cast<DWORD>(size), buffer));
    if (read != InputResult::Ok) return read;
    auto* state = static_cast<std::uint8_t*>(buffer);
    AddBufferedPresses(state);
    if (kind_ == InputDeviceKind::Mouse && axesFresh_) {
      std::memset(state, 0, kMouseButtonsAt);  // lX, lY, lZ
      axesFresh_ = false;
    }
    return InputResult::Ok;
  }

 private:
  void DiscardBuffered() {
    DWORD count = INFINITE;
    device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0);
  }

  // Every press since the last poll shows as down, even when its release came before this poll.
  void AddBufferedPresses(std::uint8_t* state) {
    DIDEVICEOBJECTDATA changes[kBufferedChanges];
    for (;;) {
      DWORD count = kBufferedChanges;
      if (FAILED(device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), changes, &count, 0)) ||
          count == 0) {
        return;
      }
      for (DWORD i = 0; i < count; ++i) {
        if ((changes[i].dwData & kDownBit) == 0) continue;
        const DWORD offset = changes[i].dwOfs;
        if (kind_ == InputDeviceKind::Keyboard) {
          if (offset < kKeyboardStateSize) state[offset] |= kDownBit;
        } else if (offset >= DIMOFS_BUTTON0 && offset <= DIMOFS_BUTTON3) {
          state[kMouseButtonsAt + (offset - DIMOFS_BUTTON0)] |= kDownBit;
        }
      }
      if (count < kBufferedChanges) return;
    }
  }

  IDirectInputDevice8W* device_;
  InputDeviceKind kind_;
  bool axesFresh_ = true;
};

class DirectInputSystem : public InputSystem {
 public:
  explicit DirectInputSystem(IDirectInput8W* input) : input_(input) {}
  ~DirectInputSystem() override { input_->Release(); }
  DirectInputSystem(const DirectInputSystem&) = delete;
  DirectInputSystem& operator=(const DirectInputSystem&) = delete;

  InputDevice* CreateDevice(InputDeviceKind kind) override {
    const bool keyboard = kind == InputDeviceKind::Keyboard;
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(input_->CreateDevice(keyboard ? GUID_SysKeyboard : GUID_SysMouse, &device,
                                    nullptr))) {
      return nullptr;
    }
    DIPROPDWORD bufferSize = {};
    bufferSize.diph.dwSize = sizeof bufferSize;
    bufferSize.diph.dwHeaderSize = sizeof bufferSize.diph;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = kBufferedChanges;
    if (FAILED(device->SetDataFormat(keyboard ? &c_dfDIKeyboard : &c_dfDIMouse)) ||
        FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph))) {
      device->Release();
      return nullptr;
    }
    return new DirectInputDevice(device, kind);
  }

 private:
  IDirectInput8W* input_;
};

}  // namespace

InputSystem* CreateWin32InputSystem(HINSTANCE instance) {
  IDirectInput8W* input = nullptr;
  if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                reinterpret_cast<void**>(&input), nullptr))) {
    return nullptr;
  }
  return new DirectInputSystem(input);
}
