// pop.cpp -- the server number's pop: five times the size on a clear, shrinking back by 0.9.
#include "game/pop.h"

SpriteQuad g_numberQuads[kNumberDigits];
bool g_popActive = false;

namespace {

// The digits sit at the top centre, 20 pixels apart, units on the right.
constexpr float kNumberLeft[kNumberDigits] = {520.0f, 500.0f, 480.0f, 460.0f};
constexpr float kNumberTop = 30.0f;
constexpr float kDigitSize = 16.0f;
constexpr float kPopScale = 5.0f;
constexpr float kShrinkScale = 0.9f;
// The pop ends once the units digit is back below this width (about its set-up 16 pixels).
constexpr float kPopEndWidth = 17.0f;

}  // namespace

void SetupNumberQuads() {
  for (int i = 0; i < kNumberDigits; ++i) {
    // The glyph is rewritten before every draw, so the cell given here never shows.
    SetupQuad(g_numberQuads[i], 150, kNumberLeft[i], kNumberTop, kNumberLeft[i] + kDigitSize,
              kNumberTop + kDigitSize, 63.0f, 63.0f, 64.0f, 64.0f);
  }
}

void StartPop() {
  for (SpriteQuad& quad : g_numberQuads) {
    ScaleQuad(quad, kPopScale, kPopScale, 1.0f);
  }
  g_popActive = true;
}

void StepPop() {
  for (SpriteQuad& quad : g_numberQuads) {
    ScaleQuad(quad, kShrinkScale, kShrinkScale, 1.0f);
  }
  const ScreenVertex* v = g_numberQuads[0].vertices;
  if (v[2].x - v[0].x < kPopEndWidth) {
    g_popActive = false;
  }
}
