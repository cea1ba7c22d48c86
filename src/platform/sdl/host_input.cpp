// sdl/host_input.cpp -- keyboard and mouse state read from SDL while the window has the focus.
#include <SDL.h>

#include <cstring>

#include "platform/host_input_focus.h"
#include "platform/sdl/host.h"
#include "platform/sdl/host_window.h"

namespace {

// Fills flat byte buffers with keyboard and mouse state from SDL. The table ties SDL scancodes to
// keyboard indices, for reads and for the single lookup alike. A device must be given its window
// before it can have focus; the hooks it overrides then tell whether that focus is there, drop
// stale mouse movement and fill the buffer. Keys, buttons and movement are asked of SDL at read
// time, while wheel turns are gathered from events in between.
struct KeyMapping {
  SDL_Scancode scancode;
  std::uint8_t keyCode;
};

// Set-1 scan codes, the numbering the keyboard state has always been indexed by.
constexpr KeyMapping kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},             {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},             {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},             {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},             {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},            {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},          {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},            {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},            {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},            {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},            {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},            {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},            {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},            {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},            {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},            {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},        {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},            {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},            {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},            {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},        {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},        {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},        {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},           {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},           {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},           {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},           {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},           {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},         {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},         {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},         {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},         {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},         {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},         {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},          {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_ENTER, 156},    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181},   {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},        {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},        {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},      {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},       {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},        {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},      {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},        {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// The window record outlives its SDL window, whose pointer is null after closing, so both are
// checked before SDL is asked for flags.
bool WindowHasFocus(HostWindow* window) {
  return window != nullptr && window->sdlWindow != nullptr &&
         (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Access follows the focus of the bound window.
class SdlInputDevice : public FocusBoundInputDevice {
 public:
  explicit SdlInputDevice(InputDeviceKind kind) : FocusBoundInputDevice(kind) {
    // SDL offers no wheel state to poll, so a watch counts the events as they are queued, whether
    // or not the message loop has taken them. It holds this pointer until the destructor removes
    // it.
    if (kind == InputDeviceKind::Mouse) SDL_AddEventWatch(CountWheel, this);
  }
  ~SdlInputDevice() override {
    // SDL matches both the function and the pointer, so the arguments must equal those given to
    // SDL_AddEventWatch; a watch left behind would call into a destroyed device.
    if (kind() == InputDeviceKind::Mouse) SDL_DelEventWatch(CountWheel, this);
  }

  // Keeps the pointer without owning it. A null window is refused and the earlier binding stays.
  InputResult SetCooperativeLevel(HostWindow* window) override {
    if (window == nullptr) return InputResult::Failed;
    window_ = window;
    return InputResult::Ok;
  }

 private:
  bool HasFocus() override { return WindowHasFocus(window_); }

  void OnAccessRegained() override {
    if (kind() == InputDeviceKind::Mouse) {
      // Movement made while access was away is not this read's movement.
      SDL_GetRelativeMouseState(nullptr, nullptr);
      // The watch counts without looking at focus, so turns made meanwhile must be dropped here
      // too.
      wheel_ = 0;
    }
  }

  // The buffer's size is not passed in: a keyboard read writes kKeyboardStateSize bytes, a mouse
  // read 16.
  void ReadState(void* buffer) override {
    if (kind() == InputDeviceKind::Keyboard) {
      ReadKeyboard(static_cast<std::uint8_t*>(buffer));
    } else {
      ReadMouse(static_cast<std::uint8_t*>(buffer));
    }
  }

  // Adds up notches between reads: two up and one down leave 1. SDL ignores a watch's return
  // value, so 0 does not hold the event back from the queue.
  static int SDLCALL CountWheel(void* self, SDL_Event* event) {
    if (event->type == SDL_MOUSEWHEEL) static_cast<SdlInputDevice*>(self)->wheel_ += event->wheel.y;
    return 0;
  }

  static void ReadKeyboard(std::uint8_t* state) {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // Cleared first because the loop only sets pressed keys; a released key would otherwise stay
    // down in a reused buffer.
    std::memset(state, 0, kKeyboardStateSize);
    for (const KeyMapping& mapping : kKeyMap) {
      // SDL's array is indexed by scancode and the state by key code: a held left arrow sets
      // state[203] to 0x80. The count check keeps the index inside SDL's array.
      if (mapping.scancode < count && keys[mapping.scancode] != 0) state[mapping.keyCode] = 0x80;
    }
  }

  void ReadMouse(std::uint8_t* state) {
    int x = 0;
    int y = 0;
    // This call also resets SDL's movement counter, so each read gets only what came since the
    // last one.
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
    // Moving 5 right and 2 up with one notch up gives 5, -2, 120, since SDL's y grows downwards.
    const std::int32_t axes[3] = {x, y, wheel_ * 120};  // 120 per notch, as wheels always count
    wheel_ = 0;
    std::memcpy(state, axes, sizeof axes);
    // The axes fill bytes 0 to 11 and the buttons follow. The order is left, right, middle, unlike
    // SDL's numbering, which puts middle second.
    state[12] = (buttons & SDL_BUTTON_LMASK) != 0 ? 0x80 : 0;
    state[13] = (buttons & SDL_BUTTON_RMASK) != 0 ? 0x80 : 0;
    state[14] = (buttons & SDL_BUTTON_MMASK) != 0 ? 0x80 : 0;
    state[15] = (buttons & SDL_BUTTON_X1MASK) != 0 ? 0x80 : 0;
  }

  HostWindow* window_ = nullptr;
  // Whole notches since the last mouse read; the scaling by 120 happens only on reading.
  std::int32_t wheel_ = 0;
};

class SdlInputSystem : public InputSystem {
 public:
  InputDevice* CreateDevice(InputDeviceKind kind) override { return new SdlInputDevice(kind); }
};

}  // namespace

// Searches the table from the scancode side, so SDL_SCANCODE_A gives 30. No entry uses code 0,
// which leaves it free to mean no key.
int KeyCodeForScancode(int scancode) {
  for (const KeyMapping& mapping : kKeyMap) {
    if (mapping.scancode == scancode) return mapping.keyCode;
  }
  return 0;
}

InputSystem* CreateSdlInputSystem() { return new SdlInputSystem; }
