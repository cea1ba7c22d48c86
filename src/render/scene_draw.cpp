// scene_draw.cpp -- one play frame's picture: background, ball with afterimages, board, HUD.
#include "render/scene_draw.h"

#include <cstdint>

#include "game/ball.h"
#include "game/board.h"
#include "render/board_layer.h"
#include "render/device.h"
#include "render/hud_draw.h"
#include "render/hud_layout.h"
#include "render/sprite_draw.h"
#include "render/textures.h"

namespace {

struct CellRect {
  float left;
  float top;
  float right;
  float bottom;
};

// The ball's three frames on the sprite sheet.
constexpr CellRect kFrameA = {20.0f, 0.0f, 26.0f, 4.0f};
constexpr CellRect kFrameB = {26.0f, 0.0f, 32.0f, 4.0f};
constexpr CellRect kFrameC = {32.0f, 0.0f, 38.0f, 4.0f};

// Per phase: the ball, then afterimages 0 (newest) to 4. The afterimages run out of step with
// the ball so the trail shimmers.
constexpr int kPhaseCount = 4;
constexpr int kFramesPerPhase = 3;
constexpr CellRect kBallFrames[kPhaseCount][1 + kTrailCount] = {
    {kFrameA, kFrameB, kFrameC, kFrameB, kFrameA, kFrameB},
    {kFrameB, kFrameA, kFrameB, kFrameC, kFrameB, kFrameA},
    {kFrameC, kFrameB, kFrameA, kFrameB, kFrameC, kFrameB},
    {kFrameB, kFrameC, kFrameB, kFrameA, kFrameC, kFrameB},
};

void SetCell(SpriteQuad& quad, const CellRect& cell) {
  SetQuadUV(quad, cell.left, cell.top, cell.right, cell.bottom);
}

}  // namespace

void DrawPlayScene() {
  // The cached layer stands for the background and every board object that never changes;
  // the board then adds only what moves, animates or must lie over the ball.
  const bool layered = DrawBoardLayer();
  if (!layered) DrawTexturedQuad(g_pBackTexture, g_backQuad);
  DrawBall();
  if (layered) {
    DrawBoardOverLayer();
  } else {
    DrawBoard();
  }
  DrawTimeRows();
  DrawIdAndNumber();
}

void DrawBall() {
  const std::int32_t tick = g_ballAnimTick;
  g_ballAnimTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) + 1u);
  // Kept in range even for a tick that has wrapped negative.
  const int phase = ((tick / kFramesPerPhase) % kPhaseCount + kPhaseCount) % kPhaseCount;
  const CellRect* frames = kBallFrames[phase];
  SetCell(g_ball, frames[0]);
  for (int i = 0; i < kTrailCount; ++i) {
    SetCell(g_trail[i], frames[1 + i]);
  }
  if (g_pD3DDevice == nullptr) return;  // the animation runs on all the same
  if (g_ballFast) {
    for (const SpriteQuad& trail : g_trail) {
      DrawSprite(trail);
      NoteDrawnUnderBoard(trail);
    }
  }
  DrawSprite(g_ball);
  NoteDrawnUnderBoard(g_ball);
}

void DrawBoard() {
  // Nothing to draw on (tests, the solver): spare them the walk through the whole pool.
  if (g_pD3DDevice == nullptr) return;
  for (const StageObject& object : g_objects) {
    if (object.active == 1) {
      DrawSprite(object.quad);
    }
  }
}
