// devices_test.cpp -- polling, focus loss and return, bounded re-acquire, creation, release.
#include "input/devices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "input/input_state.h"
#include "platform/headless/host_input.h"
#include "scripted_input_fixture.h"

namespace {

// Runs the polling functions against scripted keyboard and mouse bytes and checks what lands in
// g_keyState and g_mouseState. The base fixture zeroes both before a test and calls ReleaseInput
// after it. A test changes script_ between polls, so order matters: set the script's focus and
// bytes first, then poll, then look at the globals.
class DevicesTest : public ScriptedInputTest {
 protected:
  void HoldF1AndMiddle() {
    script_.keyboard[kKeyF1] = 0x80;
    // The scripted mouse is raw bytes: the button bytes start at offset 12, after three 4-byte
    // axes, of which lX is the first.
    script_.mouse[12 + kButtonMiddle] = 0x80;
    const std::int32_t dx = -7;
    std::memcpy(&script_.mouse[0], &dx, sizeof dx);
  }
  void Poll() {
    PollKeyboard();
    PollMouse();
  }
  bool F1Down() const { return (g_keyState[kKeyF1] & kDownBit) != 0; }
  bool MiddleDown() const { return (g_mouseState.rgbButtons[kButtonMiddle] & kDownBit) != 0; }
};

TEST_F(DevicesTest, PollCopiesTheWholeStateWhileFocused) {
  Create();
  HoldF1AndMiddle();
  Poll();
  EXPECT_TRUE(F1Down());
  EXPECT_TRUE(MiddleDown());
  EXPECT_EQ(g_mouseState.lX, -7);
  // Only the middle button is held, so a button read from a wrong offset would show here.
  EXPECT_EQ(g_mouseState.rgbButtons[kButtonLeft], 0);
}

TEST_F(DevicesTest, FocusLossClearsStateAndReturnReadsAgainFromTheSecondPoll) {
  Create();
  HoldF1AndMiddle();
  Poll();
  ASSERT_TRUE(F1Down());

  script_.focused = false;  // buttons still held in the script: must not be seen held
  for (int frame = 0; frame < 3; ++frame) {
    Poll();
    EXPECT_FALSE(F1Down()) << "frame " << frame;
    EXPECT_FALSE(MiddleDown()) << "frame " << frame;
    // The script still holds -7, so zero shows that movement is cleared along with the buttons.
    EXPECT_EQ(g_mouseState.lX, 0);
  }

  script_.focused = true;
  Poll();  // read fails, device acquired again
  EXPECT_FALSE(F1Down());
  Poll();
  EXPECT_TRUE(F1Down());
  EXPECT_TRUE(MiddleDown());
}

TEST_F(DevicesTest, RepeatedInputLostAcquireIsBounded) {
  Create();
  script_.focused = false;
  Poll();  // both devices lose access
  script_.focused = true;
  // Far more losses than the limit, so only the bound on attempts can end the loop.
  script_.inputLostAcquires = 1000;
  script_.acquireCalls = 0;
  // The mouse is left unpolled here, so it still has to be acquired in the second half.
  PollKeyboard();
  EXPECT_EQ(script_.acquireCalls, kAcquireAttempts);

  // A device that reports the loss a few times and then comes back is acquired in that poll.
  script_.inputLostAcquires = 2;
  script_.acquireCalls = 0;
  PollMouse();
  // Two acquires report the loss and the third succeeds: 2 + 1 = 3.
  EXPECT_EQ(script_.acquireCalls, 3);
  HoldF1AndMiddle();
  PollMouse();
  EXPECT_TRUE(MiddleDown());
}

TEST_F(DevicesTest, WithoutDevicesPollsLeaveTheStateAlone) {
  struct Case {
    const char* name;
    bool system;
    bool failCreate;
  };
  for (const Case& c : {Case{"no input system", false, false}, Case{"creation fails", true, true}}) {
    SCOPED_TRACE(c.name);
    script_.failCreate = c.failCreate;
    if (c.system) {
      ASSERT_TRUE(CreateInputSystem(new ScriptedInputSystem(&script_)));
    }
    EXPECT_FALSE(InitKeyboard());
    EXPECT_FALSE(InitMouse());
    EXPECT_EQ(g_pKeyboard, nullptr);
    EXPECT_EQ(g_pMouse, nullptr);
    // Set by hand, because with no device a poll must keep old state, whereas a poll without focus
    // clears it.
    g_keyState[kKeyF1] = 0x80;
    g_mouseState.rgbButtons[kButtonMiddle] = 0x80;
    Poll();
    EXPECT_TRUE(F1Down());
    EXPECT_TRUE(MiddleDown());
    ReleaseInput();
    EXPECT_EQ(g_pDInput, nullptr);
  }
}

TEST_F(DevicesTest, StartedWithoutFocusAcquiresOnTheFirstFocusedPoll) {
  script_.focused = false;
  Create();  // Acquire at creation is denied; creation still succeeds
  HoldF1AndMiddle();
  Poll();
  EXPECT_FALSE(F1Down());
  script_.focused = true;
  Poll();
  EXPECT_FALSE(F1Down());
  Poll();
  EXPECT_TRUE(F1Down());
}

TEST_F(DevicesTest, ReleaseClearsEveryPointerAndIsSafeTwice) {
  Create();
  ReleaseInput();
  EXPECT_EQ(g_pKeyboard, nullptr);
  EXPECT_EQ(g_pMouse, nullptr);
  EXPECT_EQ(g_pDInput, nullptr);
  // This call meets pointers that are already null.
  ReleaseInput();
}

}  // namespace
