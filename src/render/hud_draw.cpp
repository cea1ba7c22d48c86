// hud_draw.cpp -- the two time rows, the player id with its label and the server number.
#include "render/hud_draw.h"

#include <cstdint>

#include "game/pop.h"
#include "game/progression.h"
#include "net/score_report.h"
#include "render/device.h"
#include "render/hud_layout.h"
#include "render/sprite_draw.h"

namespace {

// Digits of the stage time, the id and the number; the server time has its own row of glyphs.
constexpr float kGlyphRowMain = 4.0f;
constexpr float kGlyphRowServerTime = 6.0f;

void SetDigit(SpriteQuad& quad, int digit, float glyphRow) {
  const float left = 2.0f * static_cast<float>(digit);
  SetQuadUV(quad, left, glyphRow, left + 2.0f, glyphRow + 2.0f);
}

// The divisors of minutes, tens of seconds, seconds, tenths and hundredths; the leftmost digit
// wraps after 9. Never negative: the counts come from unsigned or non-negative values.
void SetTimeDigits(SpriteQuad (&row)[6], std::uint32_t n, float glyphRow) {
  SetDigit(row[0], static_cast<int>(n % 10), glyphRow);
  SetDigit(row[1], static_cast<int>(n / 10 % 10), glyphRow);
  SetDigit(row[2], static_cast<int>(n / 100 % 10), glyphRow);
  SetDigit(row[3], static_cast<int>(n / 1000 % 6), glyphRow);
  SetDigit(row[5], static_cast<int>(n / 6000 % 10), glyphRow);
}

// The last four digits, thousands first. A negative server number (a reply of 32768 or more)
// would give negative digits that name no glyph, so its absolute value is shown instead.
// Divisions by constants: every play frame sets these, drawn or not.
void SetFourDigits(SpriteQuad* quads, int n) {
  const std::uint32_t magnitude =
      n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  SetDigit(quads[3], static_cast<int>(magnitude / 1000 % 10), kGlyphRowMain);
  SetDigit(quads[2], static_cast<int>(magnitude / 100 % 10), kGlyphRowMain);
  SetDigit(quads[1], static_cast<int>(magnitude / 10 % 10), kGlyphRowMain);
  SetDigit(quads[0], static_cast<int>(magnitude % 10), kGlyphRowMain);
}

}  // namespace

void DrawTimeRows() {
  // Wraps instead of overflowing; a play frame never sees a negative count in practice.
  g_stageTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_stageTime) + 1u);
  SetTimeDigits(g_stageTimeQuads, static_cast<std::uint32_t>(g_stageTime), kGlyphRowMain);
  SetTimeDigits(g_serverTimeQuads, g_serverTime, kGlyphRowServerTime);
  if (g_pD3DDevice == nullptr) return;  // the count and the digits are kept all the same
  for (const SpriteQuad& quad : g_stageTimeQuads) {
    DrawSprite(quad);
  }
  for (const SpriteQuad& quad : g_serverTimeQuads) {
    DrawSprite(quad);
  }
}

void DrawIdAndNumber() {
  SetFourDigits(g_idQuads, g_userId);
  SetFourDigits(g_numberQuads, g_serverNumber);
  if (g_pD3DDevice == nullptr) return;
  for (const SpriteQuad& quad : g_idQuads) {
    DrawSprite(quad);
  }
  for (const SpriteQuad& quad : g_numberQuads) {
    DrawSprite(quad);
  }
}
