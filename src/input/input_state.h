// input_state.h -- this frame's keyboard and mouse state, polled at the start of every frame.
#pragma once

#include <cstdint>

inline constexpr int kKeyCount = 256;
// Key codes index g_keyState; they follow the classic PC scan-code numbering.
inline constexpr int kKeyEscape = 1;
inline constexpr int kKeyF1 = 59;
inline constexpr int kKeyA = 30;
inline constexpr int kKeyD = 32;
inline constexpr int kKeySpace = 57;
inline constexpr int kKeyLeft = 203;
inline constexpr int kKeyRight = 205;
inline constexpr std::uint8_t kDownBit = 0x80;

// Relative movement since the last read, then buttons left, right, middle, first extra.
struct MouseState {
  std::int32_t lX;
  std::int32_t lY;
  std::int32_t lZ;
  std::uint8_t rgbButtons[4];
};
static_assert(sizeof(MouseState) == 16);

inline constexpr int kButtonLeft = 0;
inline constexpr int kButtonRight = 1;
inline constexpr int kButtonMiddle = 2;

// Zero at program start; a key or button is down when bit 7 of its byte is set.
extern std::uint8_t g_keyState[kKeyCount];
extern MouseState g_mouseState;
