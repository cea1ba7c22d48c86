// web/host_input.cpp -- the canvas's keyboard and mouse through emscripten's html5 callbacks,
// read as whole states while the canvas has the focus; and a test's recorded buttons instead.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstring>

#include "platform/host_input_focus.h"
#include "platform/web/host.h"
#include "platform/web/host_window.h"
#include "platform/web/page.h"

namespace {

struct KeyMapping {
  const char* code;  // KeyboardEvent.code: where the key sits, whatever the layout prints on it
  std::uint8_t keyCode;
};

// Set-1 scan codes, the numbering the keyboard state has always been indexed by.
constexpr KeyMapping kKeyMap[] = {
    {"Escape", 1},        {"Digit1", 2},        {"Digit2", 3},          {"Digit3", 4},
    {"Digit4", 5},        {"Digit5", 6},        {"Digit6", 7},          {"Digit7", 8},
    {"Digit8", 9},        {"Digit9", 10},       {"Digit0", 11},         {"Minus", 12},
    {"Equal", 13},        {"Backspace", 14},    {"Tab", 15},            {"KeyQ", 16},
    {"KeyW", 17},         {"KeyE", 18},         {"KeyR", 19},           {"KeyT", 20},
    {"KeyY", 21},         {"KeyU", 22},         {"KeyI", 23},           {"KeyO", 24},
    {"KeyP", 25},         {"BracketLeft", 26},  {"BracketRight", 27},   {"Enter", 28},
    {"ControlLeft", 29},  {"KeyA", 30},         {"KeyS", 31},           {"KeyD", 32},
    {"KeyF", 33},         {"KeyG", 34},         {"KeyH", 35},           {"KeyJ", 36},
    {"KeyK", 37},         {"KeyL", 38},         {"Semicolon", 39},      {"Quote", 40},
    {"Backquote", 41},    {"ShiftLeft", 42},    {"Backslash", 43},      {"KeyZ", 44},
    {"KeyX", 45},         {"KeyC", 46},         {"KeyV", 47},           {"KeyB", 48},
    {"KeyN", 49},         {"KeyM", 50},         {"Comma", 51},          {"Period", 52},
    {"Slash", 53},        {"ShiftRight", 54},   {"NumpadMultiply", 55}, {"AltLeft", 56},
    {"Space", 57},        {"CapsLock", 58},     {"F1", 59},             {"F2", 60},
    {"F3", 61},           {"F4", 62},           {"F5", 63},             {"F6", 64},
    {"F7", 65},           {"F8", 66},           {"F9", 67},             {"F10", 68},
    {"NumLock", 69},      {"ScrollLock", 70},   {"Numpad7", 71},        {"Numpad8", 72},
    {"Numpad9", 73},      {"NumpadSubtract", 74}, {"Numpad4", 75},      {"Numpad5", 76},
    {"Numpad6", 77},      {"NumpadAdd", 78},    {"Numpad1", 79},        {"Numpad2", 80},
    {"Numpad3", 81},      {"Numpad0", 82},      {"NumpadDecimal", 83},  {"IntlBackslash", 86},
    {"F11", 87},          {"F12", 88},          {"NumpadEnter", 156},   {"ControlRight", 157},
    {"NumpadDivide", 181}, {"PrintScreen", 183}, {"AltRight", 184},     {"Pause", 197},
    {"Home", 199},        {"ArrowUp", 200},     {"PageUp", 201},        {"ArrowLeft", 203},
    {"ArrowRight", 205},  {"End", 207},         {"ArrowDown", 208},     {"PageDown", 209},
    {"Insert", 210},      {"Delete", 211},      {"MetaLeft", 219},      {"MetaRight", 220},
    {"ContextMenu", 221},
};

constexpr std::uint8_t kKeyEscapeCode = 1;
// The keys the game plays with, which the browser must not act on as well (help, scrolling).
constexpr std::uint8_t kKeptFromBrowser[] = {59, 57, 203, 205, 200, 208, kKeyEscapeCode};

// Bytes 12.. of the mouse state: left, right, middle, first extra; DOM numbers them
// left 0, middle 1, right 2, back 3.
constexpr int kMouseButtonByte[] = {12, 14, 13, 15};
constexpr std::uint8_t kDown = 0x80;

// What the callbacks have seen; the devices copy it out once a frame.
struct CanvasInput {
  std::uint8_t keys[kKeyboardStateSize] = {};
  std::uint8_t buttons[4] = {};
  bool focused = false;
};
CanvasInput g_canvas;

int KeyCodeOf(const char* code) {
  for (const KeyMapping& mapping : kKeyMap) {
    if (std::strcmp(mapping.code, code) == 0) return mapping.keyCode;
  }
  return 0;
}

bool KeptFromBrowser(int keyCode) {
  for (std::uint8_t kept : kKeptFromBrowser) {
    if (kept == keyCode) return true;
  }
  return false;
}

void LetGoOfEverything() {
  std::memset(g_canvas.keys, 0, sizeof g_canvas.keys);
  std::memset(g_canvas.buttons, 0, sizeof g_canvas.buttons);
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* /*data*/) {
  const int keyCode = KeyCodeOf(event->code);
  if (keyCode == 0 || !g_canvas.focused) return EM_FALSE;
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  g_canvas.keys[keyCode] = down ? kDown : 0;
  // As the window procedure once saw it: Escape closes, on its first press only.
  if (down && keyCode == kKeyEscapeCode && !event->repeat) PushWebEvent(HostEventKind::EscapeKey);
  return KeptFromBrowser(keyCode) ? EM_TRUE : EM_FALSE;
}

// clang-format off
EM_JS(void, FocusCanvas, (), {
  const canvas = document.querySelector("#canvas");
  if (canvas) canvas.focus();
});
// clang-format on

EM_BOOL OnMouseDown(int /*type*/, const EmscriptenMouseEvent* event, void* /*data*/) {
  // The browser's own answer to a press (text selection, the middle button's scrolling) is
  // kept away, so the focus that press would give is given here.
  if (!g_canvas.focused) FocusCanvas();
  if (event->button >= 0 && event->button < 4 && g_canvas.focused) {
    g_canvas.buttons[event->button] = kDown;
  }
  return EM_TRUE;
}

// Heard on the whole document: a button let go outside the canvas is let go all the same.
EM_BOOL OnMouseUp(int /*type*/, const EmscriptenMouseEvent* event, void* /*data*/) {
  if (event->button >= 0 && event->button < 4) g_canvas.buttons[event->button] = 0;
  return EM_FALSE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent* /*event*/, void* /*data*/) {
  g_canvas.focused = type == EMSCRIPTEN_EVENT_FOCUS;
  // Nothing held while the focus was elsewhere is held when it comes back.
  LetGoOfEverything();
  return EM_FALSE;
}

EM_BOOL OnVisibility(int /*type*/, const EmscriptenVisibilityChangeEvent* event, void* /*data*/) {
  SetPageHidden(event->hidden != 0);
  return EM_FALSE;
}

// Access follows the canvas's focus.
class CanvasInputDevice : public FocusBoundInputDevice {
 public:
  explicit CanvasInputDevice(InputDeviceKind kind) : FocusBoundInputDevice(kind) {}

  InputResult SetCooperativeLevel(HostWindow* window) override {
    return window != nullptr ? InputResult::Ok : InputResult::Failed;
  }

 private:
  bool HasFocus() override { return g_canvas.focused; }

  // Whatever was pressed while access was away (the click that brought the focus back among
  // it) is not this read's.
  void OnAccessRegained() override { LetGoOfEverything(); }

  void ReadState(void* buffer) override {
    auto* state = static_cast<std::uint8_t*>(buffer);
    if (kind() == InputDeviceKind::Keyboard) {
      std::memcpy(state, g_canvas.keys, kKeyboardStateSize);
      return;
    }
    // Movement is never read by the game: the axes stay 0.
    std::memset(state, 0, kMouseStateSize);
    for (int button = 0; button < 4; ++button) {
      state[kMouseButtonByte[button]] = g_canvas.buttons[button];
    }
  }
};

class CanvasInputSystem : public InputSystem {
 public:
  InputDevice* CreateDevice(InputDeviceKind kind) override { return new CanvasInputDevice(kind); }
};

// A test's recorded run: quolvaReplayButtons, one entry a frame from the first play frame on
// (1 left, 2 right, 4 middle), read by the mouse in place of the canvas's. The page's
// quolvaReplayFrame says which entry the frame being run reads (-1 for the first frame).
// clang-format off
EM_JS(int, ReplayLength, (), {
  const buttons = (typeof window !== "undefined") ? window.quolvaReplayButtons : undefined;
  return Array.isArray(buttons) ? buttons.length : -1;
});

EM_JS(int, ReplayButtonsAt, (int frame), {
  Module.quolvaReplayFrame = frame;
  const value = window.quolvaReplayButtons[frame];
  return (frame >= 0 && Number.isInteger(value)) ? (value & 7) : 0;
});
// clang-format on

class ReplayInputDevice : public FocusBoundInputDevice {
 public:
  explicit ReplayInputDevice(InputDeviceKind kind) : FocusBoundInputDevice(kind) {}
  InputResult SetCooperativeLevel(HostWindow* /*window*/) override { return InputResult::Ok; }

 private:
  bool HasFocus() override { return true; }

  void ReadState(void* buffer) override {
    auto* state = static_cast<std::uint8_t*>(buffer);
    if (kind() == InputDeviceKind::Keyboard) {
      std::memset(state, 0, kKeyboardStateSize);
      return;
    }
    // The first frame initialises; the recording starts with the frame after it.
    const int buttons = ReplayButtonsAt(reads_++ - 1);
    std::memset(state, 0, kMouseStateSize);
    state[12] = (buttons & 1) != 0 ? kDown : 0;
    state[13] = (buttons & 2) != 0 ? kDown : 0;
    state[14] = (buttons & 4) != 0 ? kDown : 0;
  }

  int reads_ = 0;
};

class ReplayInputSystem : public InputSystem {
 public:
  InputDevice* CreateDevice(InputDeviceKind kind) override { return new ReplayInputDevice(kind); }
};

}  // namespace

void InstallWebInputCallbacks() {
  emscripten_set_keydown_callback(kWebCanvas, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(kWebCanvas, nullptr, EM_TRUE, OnKey);
  emscripten_set_mousedown_callback(kWebCanvas, nullptr, EM_TRUE, OnMouseDown);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouseUp);
  emscripten_set_focus_callback(kWebCanvas, nullptr, EM_TRUE, OnFocus);
  emscripten_set_blur_callback(kWebCanvas, nullptr, EM_TRUE, OnFocus);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
}

InputSystem* CreateWebInputSystem() {
  if (ReplayLength() >= 0) return new ReplayInputSystem;
  return new CanvasInputSystem;
}
