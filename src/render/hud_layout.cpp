// hud_layout.cpp -- where the background and every head-up display quad sit on the screen.
#include "render/hud_layout.h"

#include "game/quad.h"

SpriteQuad g_backQuad;
SpriteQuad g_stageTimeQuads[6];
SpriteQuad g_serverTimeQuads[6];
SpriteQuad g_idQuads[7];

namespace {

constexpr int kHudAlpha = 150;
constexpr float kGlyphSize = 16.0f;

// The time rows read right to left: units, tens, hundreds, thousands, separator, 6000s; the gap
// between tens and hundreds is wider than the others.
constexpr float kTimeRowLeft[6] = {1000.0f, 980.0f, 950.0f, 930.0f, 910.0f, 890.0f};
constexpr float kStageTimeTop = 40.0f;
constexpr float kServerTimeTop = 20.0f;
constexpr int kSeparatorIndex = 4;

// Four id digits (units first) then the label, whose cells read left to right at x 10, 30, 50.
constexpr float kIdLeft[7] = {130.0f, 110.0f, 90.0f, 70.0f, 50.0f, 30.0f, 10.0f};
constexpr float kIdTop = 10.0f;
constexpr float kLabelCellLeft[7] = {0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 2.0f, 0.0f};
constexpr float kLabelCellTop = 8.0f;

// Digits get their cell before every draw; this one never shows.
constexpr float kUnsetCell = 0.0f;

void SetupTimeRow(SpriteQuad (&row)[6], float top, float separatorCellTop) {
  for (int i = 0; i < 6; ++i) {
    const float cellLeft = i == kSeparatorIndex ? 20.0f : kUnsetCell;
    const float cellTop = i == kSeparatorIndex ? separatorCellTop : kUnsetCell;
    SetupQuad(row[i], kHudAlpha, kTimeRowLeft[i], top, kTimeRowLeft[i] + kGlyphSize,
              top + kGlyphSize, cellLeft, cellTop, cellLeft + 2.0f, cellTop + 2.0f);
  }
}

}  // namespace

void SetupHudQuads() {
  SetupQuad(g_backQuad, 255, 0.0f, 0.0f, 1024.0f, 768.0f, 0.0f, 0.0f, 64.0f, 64.0f);
  SetupTimeRow(g_stageTimeQuads, kStageTimeTop, 4.0f);
  SetupTimeRow(g_serverTimeQuads, kServerTimeTop, 6.0f);
  for (int i = 0; i < 7; ++i) {
    const float cellTop = i >= 4 ? kLabelCellTop : kUnsetCell;
    SetupQuad(g_idQuads[i], kHudAlpha, kIdLeft[i], kIdTop, kIdLeft[i] + kGlyphSize,
              kIdTop + kGlyphSize, kLabelCellLeft[i], cellTop, kLabelCellLeft[i] + 2.0f,
              cellTop + 2.0f);
  }
}
