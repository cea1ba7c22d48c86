// sdl/host_input_test.cpp -- SDL scancodes land on the key codes the game indexes by.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/host.h"

namespace {

// Checks KeyCodeForScancode from two sides: hand-picked scancodes must give fixed codes, and a
// sweep over the scancode range must find no nonzero code given twice and none outside 0 to 255.
TEST(HostKeyMapping, ScancodesMapToClassicKeyCodes) {
  struct Case {
    SDL_Scancode scancode;
    int keyCode;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_F1, 59},     {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},     {SDL_SCANCODE_F12, 88},    {SDL_SCANCODE_1, 2},
      {SDL_SCANCODE_0, 11},       {SDL_SCANCODE_Q, 16},      {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_Z, 44},       {SDL_SCANCODE_M, 50},      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_D, 32},
      {SDL_SCANCODE_RETURN, 28},  {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_DOWN, 208},   {SDL_SCANCODE_LEFT, 203},  {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_RALT, 184},  {SDL_SCANCODE_DELETE, 211},
      // Keys the classic layout never had read as no key at all.
      {SDL_SCANCODE_F13, 0},      {SDL_SCANCODE_AUDIOPLAY, 0}, {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeForScancode(c.scancode), c.keyCode) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(HostKeyMapping, NoTwoKeysShareACode) {
  // Holds the scancode that claimed each code. 0 can stand for unclaimed because the sweep starts
  // at 1.
  int owner[256] = {};
  for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const int code = KeyCodeForScancode(scancode);
    // Asserted rather than expected, since code is about to index owner.
    ASSERT_GE(code, 0);
    ASSERT_LT(code, 256);
    // Many scancodes share 0, the answer for no key, so it is exempt.
    if (code == 0) continue;
    EXPECT_EQ(owner[code], 0) << "code " << code << " for scancodes " << owner[code] << " and "
                              << scancode;
    owner[code] = scancode;
  }
}

}  // namespace
