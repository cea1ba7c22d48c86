// key_buttons.cpp -- laying the keyboard's stand-in keys over this frame's mouse buttons.
#include "input/key_buttons.h"

#include "input/devices.h"
#include "input/input_state.h"

namespace {

struct KeyButton {
  int button;
  int keys[2];
};

// Laptops have no middle button to hold, so the keyboard can play the whole game.
constexpr KeyButton kKeyButtons[] = {
    {kButtonLeft, {kKeyLeft, kKeyA}},
    {kButtonRight, {kKeyRight, kKeyD}},
    {kButtonMiddle, {kKeySpace, kKeySpace}},
};

bool IsKeyDown(int keyCode) { return (g_keyState[keyCode] & kDownBit) != 0; }

}  // namespace

void MapKeysOntoButtons() {
  for (const KeyButton& mapping : kKeyButtons) {
    const bool held = IsKeyDown(mapping.keys[0]) || IsKeyDown(mapping.keys[1]);
    std::uint8_t& byte = g_mouseState.rgbButtons[mapping.button];
    if (g_pMouse == nullptr) {
      // Without a mouse no poll rewrites the byte: the keys alone decide it, or a key once
      // pressed would stay held for good.
      byte = held ? kDownBit : 0;
    } else if (held) {
      byte |= kDownBit;
    }
  }
}
