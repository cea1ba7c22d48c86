// background.cpp -- a dusk sky over a faint cell grid: dark and low in contrast, so the board reads.
#include "background.h"

#include <cmath>
#include <cstdint>

Image MakeBackground() {
  Image img(1024, 768, Rgb{0, 0, 0});
  std::uint32_t seed = 0x51C0FFEEu;  // fixed: the picture is the same on every build
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int y = 0; y < 768; ++y) {
    const double t = y / 767.0;
    for (int x = 0; x < 1024; ++x) {
      double r = 14 + 26 * t, g = 18 + 34 * t, b = 48 + 22 * t;
      // Rolling hills in the lower third, slightly lighter, behind the playing rows.
      const double hill = 560 + 40 * std::sin(x * 0.006) + 22 * std::sin(x * 0.017 + 1.3);
      if (y > hill) {
        r += 6;
        g += 14;
        b += 4;
      }
      // The cell grid, barely there, to help judge distances.
      if (x % 32 == 0 || y % 32 == 0) {
        r += 7;
        g += 7;
        b += 9;
      }
      img.at(x, y) = Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    }
  }
  // A few dim stars in the sky, away from the HUD corners.
  for (int i = 0; i < 140; ++i) {
    const int x = static_cast<int>(next() % 1024), y = static_cast<int>(64 + next() % 420);
    const auto level = static_cast<std::uint8_t>(70 + next() % 60);
    img.at(x, y) = Rgb{level, level, static_cast<std::uint8_t>(level + 20)};
  }
  return img;
}
