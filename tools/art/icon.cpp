// icon.cpp -- draws the desktop icon from shapes in unit coordinates, so every size is sharp.
#include "icon.h"

#include <algorithm>
#include <cmath>

namespace {

struct Colour {
  double r, g, b, a;
};

Colour Mix(Colour from, Colour to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

// Inside a square with rounded corners covering [0.04, 0.96]?
bool InTile(double x, double y) {
  constexpr double kLow = 0.04, kHigh = 0.96, kRadius = 0.16;
  const double cx = std::clamp(x, kLow + kRadius, kHigh - kRadius);
  const double cy = std::clamp(y, kLow + kRadius, kHigh - kRadius);
  return x >= kLow && x <= kHigh && y >= kLow && y <= kHigh && std::hypot(x - cx, y - cy) <= kRadius;
}

// One sample of the icon at (x, y) in [0, 1]², y downwards.
Colour Sample(double x, double y) {
  if (!InTile(x, y)) return {0, 0, 0, 0};
  // The dusk sky of the board, with its faint grid.
  Colour c = Mix({14, 18, 48, 255}, {44, 62, 80, 255}, y);
  const double gx = std::fmod(x * 4.0, 1.0), gy = std::fmod(y * 4.0, 1.0);
  if (gx < 0.035 || gy < 0.035) c = Mix(c, {90, 100, 140, 255}, 0.35);
  // The flight: dots on an arc from the ball down to the goal.
  for (int i = 1; i <= 4; ++i) {
    const double t = i / 5.0;
    const double px = 0.34 + 0.40 * t, py = 0.36 - 0.22 * std::sin(t * 3.14159) + 0.34 * t * t;
    if (std::hypot(x - px, y - py) < 0.028) c = {250, 250, 235, 255};
  }
  // The goal: a green ring around a glowing core.
  const double goal = std::hypot(x - 0.75, y - 0.72);
  if (goal < 0.15) {
    if (goal > 0.105) {
      c = Mix({120, 255, 140, 255}, {20, 150, 60, 255}, (x + y - 1.32) * 3.5 + 0.5);
    } else if (goal > 0.085) {
      c = {10, 80, 40, 255};
    } else {
      c = Mix({255, 255, 255, 255}, {110, 240, 150, 255}, goal / 0.085);
    }
  }
  // The ball: sky blue, a white band and a glint.
  const double bx = x - 0.33, by = y - 0.36;
  if (std::hypot(bx, by) < 0.22) {
    c = Mix({150, 220, 255, 255}, {30, 110, 200, 255}, (bx + by + 0.22) / 0.44);
    if (std::fabs(bx * std::sin(0.55) + by * std::cos(0.55)) < 0.042) c = {250, 250, 250, 255};
    if (std::hypot(bx + 0.08, by + 0.08) < 0.04) c = {255, 255, 255, 255};
  }
  return c;
}

}  // namespace

IconImage MakeIcon(int size) {
  constexpr int kSamples = 4;
  IconImage image;
  image.size = size;
  image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Colours are summed weighted by their cover, so edges blend into transparency cleanly.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = Sample((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      out[0] = a > 0 ? static_cast<std::uint8_t>(std::lround(r / a)) : 0;
      out[1] = a > 0 ? static_cast<std::uint8_t>(std::lround(g / a)) : 0;
      out[2] = a > 0 ? static_cast<std::uint8_t>(std::lround(b / a)) : 0;
      out[3] = static_cast<std::uint8_t>(std::lround(a / (kSamples * kSamples)));
    }
  }
  return image;
}
