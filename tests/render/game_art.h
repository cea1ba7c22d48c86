// game_art.h -- stand-in images for the drawing tests: every cell and texel tells where it is.
#pragma once

#include <cstdint>

#include "bmp_writer.h"

namespace game_art {

// Sprite sheet 512 x 512 (8 texels per cell unit): each unit cell one colour made of its
// coordinates, never magenta.
inline std::uint32_t SheetCell(int unitX, int unitY) {
  return static_cast<std::uint32_t>(unitX * 4) << 16 | static_cast<std::uint32_t>(unitY * 4) << 8 |
         0x40u;
}

// Background 64 x 48: stretched over the screen, each texel covers 16 x 16 pixels.
inline std::uint32_t BackTexel(int x, int y) {
  return static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 5) << 8 | 0x90u;
}

inline std::uint32_t BackAtScreen(int x, int y) { return BackTexel(x / 16, y / 16); }

// Writes "mat.bmp" and "matback.bmp" into the current directory.
inline bool WriteBoth() {
  return bmp_fixture::WriteBmp("mat.bmp", 512, 512, 24,
                               [](int x, int y) { return SheetCell(x / 8, y / 8); }) &&
         bmp_fixture::WriteBmp("matback.bmp", 64, 48, 24, BackTexel);
}

}  // namespace game_art
