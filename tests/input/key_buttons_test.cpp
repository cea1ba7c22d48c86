// key_buttons_test.cpp -- keys standing in for the mouse buttons, as the game's reads see them.
#include "input/key_buttons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "input/devices.h"
#include "input/input_state.h"
#include "platform/headless/host_input.h"
#include "scripted_input_fixture.h"

namespace {

constexpr std::uint8_t kHeld = 0x80;

class KeyButtonsTest : public ScriptedInputTest {
 protected:
  void Hold(std::initializer_list<int> keys, std::initializer_list<std::uint8_t> buttons) {
    std::memset(script_.keyboard, 0, sizeof script_.keyboard);
    for (int key : keys) script_.keyboard[key] = kHeld;
    int i = 0;
    for (std::uint8_t b : buttons) script_.mouse[12 + i++] = b;
  }
  // The frame cycle's order: keyboard, mouse, then the keys laid over the buttons.
  void Frame() {
    PollKeyboard();
    PollMouse();
    MapKeysOntoButtons();
  }
  std::string Buttons() const {
    std::string s;
    for (std::uint8_t b : g_mouseState.rgbButtons) s += (b & kDownBit) != 0 ? 'X' : '.';
    return s;
  }
};

TEST_F(KeyButtonsTest, KeysAndButtonsGiveTheButtonBytesTheGameReads) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::initializer_list<std::uint8_t> buttons;  // left, right, middle, extra from the mouse
    const char* expected;                          // X held, . free: left, right, middle, extra
  };
  const Case cases[] = {
      {"nothing", {}, {0, 0, 0, 0}, "...."},
      {"left arrow", {kKeyLeft}, {0, 0, 0, 0}, "X..."},
      {"A", {kKeyA}, {0, 0, 0, 0}, "X..."},
      {"right arrow", {kKeyRight}, {0, 0, 0, 0}, ".X.."},
      {"D", {kKeyD}, {0, 0, 0, 0}, ".X.."},
      {"space", {kKeySpace}, {0, 0, 0, 0}, "..X."},
      {"left button alone", {}, {kHeld, 0, 0, 0}, "X..."},
      {"middle button alone", {}, {0, 0, kHeld, 0}, "..X."},
      {"left arrow with the left button", {kKeyLeft}, {kHeld, 0, 0, 0}, "X..."},
      {"A and left arrow together", {kKeyA, kKeyLeft}, {0, 0, 0, 0}, "X..."},
      {"space with the middle button", {kKeySpace}, {0, 0, kHeld, 0}, "..X."},
      {"right key with the left button", {kKeyD}, {kHeld, 0, 0, 0}, "XX.."},
      {"all three keys", {kKeyA, kKeyRight, kKeySpace}, {0, 0, 0, 0}, "XXX."},
      {"a mouse byte with other bits", {kKeySpace}, {0x01, 0, 0x7F, 0}, "..X."},
      {"the extra button is the mouse's alone", {kKeySpace}, {0, 0, 0, kHeld}, "..XX"},
      // Keys that mean nothing to the game move no button.
      {"up, down, W, S, enter, F1",
       {200, 208, 17, 31, 28, kKeyF1},
       {0, 0, 0, 0},
       "...."},
  };
  Create(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hold(c.keys, c.buttons);
    Frame();
    EXPECT_EQ(Buttons(), c.expected);
  }
}

TEST_F(KeyButtonsTest, LettingGoOfAKeyLetsGoOfItsButtonInTheNextFrame) {
  for (bool withMouse : {true, false}) {
    SCOPED_TRACE(withMouse ? "with a mouse" : "without a mouse device");
    Create(withMouse);
    Hold({kKeySpace, kKeyLeft}, {0, 0, 0, 0});
    Frame();
    EXPECT_EQ(Buttons(), "X.X.");
    Hold({}, {0, 0, 0, 0});
    Frame();
    EXPECT_EQ(Buttons(), "....");
    // The key goes, the button stays: still held.
    Hold({kKeySpace}, {0, 0, kHeld, 0});
    Frame();
    Hold({}, {0, 0, kHeld, 0});
    Frame();
    EXPECT_EQ(Buttons(), withMouse ? "..X." : "....");
    ReleaseInput();
    g_mouseState = {};
  }
}

TEST_F(KeyButtonsTest, KeysCountOnlyWhileTheWindowHasTheFocus) {
  Create(true);
  Hold({kKeySpace, kKeyD}, {0, 0, 0, 0});
  Frame();
  ASSERT_EQ(Buttons(), ".XX.");

  script_.focused = false;  // still held in the script: must not hold a button
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(Buttons(), "....") << "frame " << frame;
  }
  // Let go elsewhere: nothing is held when the focus comes back, the first frame or later.
  Hold({}, {0, 0, 0, 0});
  script_.focused = true;
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(Buttons(), "....") << "frame " << frame;
  }

  // Held across the return: read again from the second frame, as the buttons are.
  script_.focused = false;
  Frame();
  Hold({kKeyA}, {0, 0, 0, 0});
  script_.focused = true;
  Frame();
  EXPECT_EQ(Buttons(), "....");
  Frame();
  EXPECT_EQ(Buttons(), "X...");
}

}  // namespace
