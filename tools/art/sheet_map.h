// sheet_map.h -- where each picture lies on the 512 x 512 sprite sheet, in 8-pixel cell units.
#pragma once

#include <array>

struct SheetCell {
  const char* name;
  int left, top, right, bottom;  // cell units, right and bottom exclusive
};

inline constexpr int kSheetSize = 512;
inline constexpr int kSheetUnit = 8;

// Everything the game samples from the sheet; every other pixel is magenta (transparent).
inline constexpr std::array<SheetCell, 14> kSheetPictures{{
    {"vertical mover", 4, 0, 8, 4},
    {"obstacle", 8, 0, 12, 4},
    {"special goal", 12, 0, 16, 4},
    {"horizontal mover", 16, 0, 20, 4},
    {"ball A", 20, 0, 26, 4},
    {"ball B", 26, 0, 32, 4},
    {"ball C", 32, 0, 38, 4},
    {"goal 1", 38, 0, 42, 4},
    {"goal 2", 42, 0, 46, 4},
    {"stage-time separator", 20, 4, 22, 6},
    {"server-time separator", 20, 6, 22, 8},
    {"label I", 0, 8, 2, 10},
    {"label D", 2, 8, 4, 10},
    {"label colon", 4, 8, 6, 10},
}};

// Digit d of glyph row 4 (stage time, id, server number) or 6 (server time).
constexpr SheetCell DigitCell(int digit, int glyphRow) {
  return {"digit", 2 * digit, glyphRow, 2 * digit + 2, glyphRow + 2};
}
