// board_layer.cpp -- composes the background and the still board objects into one cached
// full-screen texture and draws the rest of the board over it in the order that keeps overlaps
// as they were.
//
// Obstacles and special goals never move and never change picture, and each sits alone in its
// 32 x 32 cell with full alpha over a 1-bit-alpha sheet: every one of their pixels is either
// left alone or replaced. So a layer holding the background with those objects over it, drawn
// in one quad, gives the picture of drawing them one by one. What the board draws in pool
// order between them still has to come out on the right side of each: a still object is drawn
// again, over the layer, whenever the ball, an afterimage or an object earlier in the pool
// overlaps its cell in this frame; objects later in the pool than a still object simply draw
// over it.
#include "render/board_layer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/board.h"
#include "render/device.h"
#include "render/hud_layout.h"
#include "render/sprite_draw.h"
#include "render/textures.h"

namespace {

constexpr int kLayerWidth = kBoardColumns * kCellSize;  // the board covers the whole screen
constexpr int kLayerHeight = kBoardRows * kCellSize;
constexpr int kCellCount = kBoardColumns * kBoardRows;
constexpr std::int16_t kNoCell = -1;
constexpr std::uint32_t kAlphaMask = 0xFF000000u;

struct BoardLayer {
  GraphicsDevice* device = nullptr;  // the device the texture was made by
  Texture* texture = nullptr;
  bool unavailable = false;  // that device cannot make one: every frame draws every quad
  bool composed = false;
  bool opaque = false;  // the background covers every pixel: the layer replaces the frame
  std::uint32_t textureLoads = 0;
  const Texture* back = nullptr;
  const Texture* sheet = nullptr;
  SpriteQuad backQuad{};
  SpriteQuad quad{};  // the layer on screen
  // Per pool entry, as composed: its cell when the layer holds it, else kNoCell; its quad.
  std::int16_t cellOf[kObjectCount];
  SpriteQuad quads[kObjectCount];
  // Per cell: the pool entry the layer holds there, or kNoCell.
  std::int16_t ownerOf[kCellCount];
};

BoardLayer g_layer;
bool g_layerEnabled = true;
bool g_layerInUse = false;  // this frame drew the layer

// Cells whose still object must be drawn again in this frame: marked with the frame's number.
std::uint32_t g_cellMarks[kCellCount];
std::uint32_t g_frameMark = 0;

// Obstacles and special goals: nothing in play moves them or changes their picture.
bool NeverChanges(const StageObject& object) {
  return object.active == 1 &&
         ((object.kind == KindFixed && object.isGoal == 0) || object.kind == KindSpecialGoal);
}

bool FullAlpha(const SpriteQuad& quad) {
  for (const ScreenVertex& v : quad.vertices) {
    if ((v.color & kAlphaMask) != kAlphaMask) return false;
  }
  return true;
}

bool Covers(const SpriteQuad& quad, float left, float top, float right, float bottom) {
  const ScreenVertex* v = quad.vertices;
  return v[0].x == left && v[0].y == top && v[1].x == right && v[1].y == top &&
         v[2].x == right && v[2].y == bottom && v[3].x == left && v[3].y == bottom;
}

// The cell a quad fills exactly with full alpha, as the board builder makes them, or kNoCell.
int CellFilled(const SpriteQuad& quad) {
  const float left = quad.vertices[0].x;
  const float top = quad.vertices[0].y;
  // Also false for NaN.
  if (!(left >= 0.0f && top >= 0.0f && left < kLayerWidth && top < kLayerHeight)) return kNoCell;
  const int column = static_cast<int>(left) / kCellSize;
  const int row = static_cast<int>(top) / kCellSize;
  const auto cellLeft = static_cast<float>(column * kCellSize);
  const auto cellTop = static_cast<float>(row * kCellSize);
  if (!Covers(quad, cellLeft, cellTop, cellLeft + kCellSize, cellTop + kCellSize) ||
      !FullAlpha(quad)) {
    return kNoCell;
  }
  return row * kBoardColumns + column;
}

// Which entries the layer would hold for the board as it is now, one per cell, the first in
// pool order winning (a later one in the same cell is drawn over it every frame).
void ChooseStillObjects(std::int16_t (&cellOf)[kObjectCount], std::int16_t (&ownerOf)[kCellCount]) {
  for (std::int16_t& owner : ownerOf) owner = kNoCell;
  for (int i = 0; i < kObjectCount; ++i) {
    cellOf[i] = kNoCell;
    if (!NeverChanges(g_objects[i])) continue;
    const int cell = CellFilled(g_objects[i].quad);
    if (cell == kNoCell || ownerOf[cell] != kNoCell) continue;
    cellOf[i] = static_cast<std::int16_t>(cell);
    ownerOf[cell] = static_cast<std::int16_t>(i);
  }
}

bool SameQuad(const SpriteQuad& a, const SpriteQuad& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the layer still shows what drawing the background and the still objects would.
bool LayerIsCurrent() {
  if (!g_layer.composed || g_layer.device != g_pD3DDevice ||
      g_layer.textureLoads != g_textureLoads || g_layer.back != g_pBackTexture ||
      g_layer.sheet != g_pSpriteTexture || !SameQuad(g_layer.backQuad, g_backQuad)) {
    return false;
  }
  static std::int16_t cellOf[kObjectCount];
  static std::int16_t ownerOf[kCellCount];
  ChooseStillObjects(cellOf, ownerOf);
  for (int i = 0; i < kObjectCount; ++i) {
    if (cellOf[i] != g_layer.cellOf[i]) return false;
    if (cellOf[i] != kNoCell && !SameQuad(g_objects[i].quad, g_layer.quads[i])) return false;
  }
  return true;
}

// False when the device cannot make the texture.
bool ComposeLayer() {
  GraphicsDevice* device = g_pD3DDevice;
  // Only ReleaseD3D replaces the device, and it releases the layer first.
  assert(g_layer.texture == nullptr || g_layer.device == device);
  if (g_layer.texture == nullptr) {
    g_layer.texture = device->CreateTargetTexture(kLayerWidth, kLayerHeight);
    g_layer.device = device;
    if (g_layer.texture == nullptr) {
      g_layer.unavailable = true;
      return false;
    }
    SetupQuad(g_layer.quad, 255, 0.0f, 0.0f, kLayerWidth, kLayerHeight, 0.0f, 0.0f, 64.0f, 64.0f);
  }
  ChooseStillObjects(g_layer.cellOf, g_layer.ownerOf);
  device->SetRenderTarget(g_layer.texture);
  device->Clear(0);
  device->SetTexture(g_pBackTexture);
  device->DrawQuad(g_backQuad.vertices);
  device->SetTexture(g_pSpriteTexture);
  for (int i = 0; i < kObjectCount; ++i) {
    if (g_layer.cellOf[i] == kNoCell) continue;
    device->DrawQuad(g_objects[i].quad.vertices);
    g_layer.quads[i] = g_objects[i].quad;
  }
  device->SetRenderTarget(nullptr);

  g_layer.composed = true;
  g_layer.textureLoads = g_textureLoads;
  g_layer.back = g_pBackTexture;
  g_layer.sheet = g_pSpriteTexture;
  g_layer.backQuad = g_backQuad;
  // An image loaded without the colour key is opaque in every texel.
  g_layer.opaque = g_pBackTexture != nullptr && FullAlpha(g_backQuad) &&
                   Covers(g_backQuad, 0.0f, 0.0f, kLayerWidth, kLayerHeight);
  return true;
}

// Marks the cells under the quad whose still object comes later than entry `after` (-1: any).
// A quad from x0 to x1 lights pixel columns floor(x0) to ceil(x1) - 1 at most, whether the
// renderer takes the pixels whose centres it covers or truncates its corners; rows likewise.
void MarkStillObjectsOver(const SpriteQuad& quad, int after) {
  float left = quad.vertices[0].x;
  float right = left;
  float top = quad.vertices[0].y;
  float bottom = top;
  for (const ScreenVertex& v : quad.vertices) {
    left = std::fmin(left, v.x);
    right = std::fmax(right, v.x);
    top = std::fmin(top, v.y);
    bottom = std::fmax(bottom, v.y);
  }
  int firstColumn = 0;
  int lastColumn = kBoardColumns - 1;
  int firstRow = 0;
  int lastRow = kBoardRows - 1;
  // A quad with a corner at infinity or NaN: every cell, rather than guess what it covers.
  if (std::isfinite(left) && std::isfinite(right) && std::isfinite(top) &&
      std::isfinite(bottom)) {
    // Clamped first so that a quad far off the screen cannot overflow the conversion.
    const auto cellOf = [](float pixel) {
      const float clamped = std::fmax(-1.0f, std::fmin(pixel, kLayerWidth + 1.0f));
      return static_cast<int>(std::floor(clamped / kCellSize));
    };
    firstColumn = std::max(firstColumn, cellOf(std::floor(left)));
    lastColumn = std::min(lastColumn, cellOf(std::ceil(right) - 1.0f));
    firstRow = std::max(firstRow, cellOf(std::floor(top)));
    lastRow = std::min(lastRow, cellOf(std::ceil(bottom) - 1.0f));
  }
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const int cell = row * kBoardColumns + column;
      if (g_layer.ownerOf[cell] > after) g_cellMarks[cell] = g_frameMark;
    }
  }
}

}  // namespace

bool DrawBoardLayer() {
  g_layerInUse = false;
  if (!g_layerEnabled || g_pD3DDevice == nullptr ||
      (g_layer.unavailable && g_layer.device == g_pD3DDevice)) {
    return false;
  }
  // Composing blends the background into a transparent layer; only a background with full
  // alpha comes out of that as it would straight over the frame.
  if (!FullAlpha(g_backQuad)) return false;
  if (!LayerIsCurrent() && !ComposeLayer()) return false;

  if (++g_frameMark == 0) {
    // After 2^32 frames: start the marks again rather than mistake an old one for this frame's.
    std::memset(g_cellMarks, 0, sizeof g_cellMarks);
    g_frameMark = 1;
  }
  g_pD3DDevice->SetTexture(g_layer.texture);
  if (g_layer.opaque) {
    // Every texel has full alpha, so blending would only copy: copy straight away.
    g_pD3DDevice->SetRenderState(RenderState::AlphaBlendEnable, 0);
    g_pD3DDevice->DrawQuad(g_layer.quad.vertices);
    g_pD3DDevice->SetRenderState(RenderState::AlphaBlendEnable, 1);
  } else {
    g_pD3DDevice->DrawQuad(g_layer.quad.vertices);
  }
  g_layerInUse = true;
  return true;
}

void NoteDrawnUnderBoard(const SpriteQuad& quad) {
  if (g_layerInUse) MarkStillObjectsOver(quad, -1);
}

void DrawBoardOverLayer() {
  if (!g_layerInUse) return;
  for (int i = 0; i < kObjectCount; ++i) {
    const StageObject& object = g_objects[i];
    if (object.active != 1) continue;
    const int cell = g_layer.cellOf[i];
    if (cell != kNoCell) {
      if (g_cellMarks[cell] == g_frameMark) DrawSprite(object.quad);
      continue;
    }
    DrawSprite(object.quad);
    MarkStillObjectsOver(object.quad, i);
  }
}

void ReleaseBoardLayer() {
  delete g_layer.texture;
  g_layer.texture = nullptr;
  g_layer.device = nullptr;
  g_layer.unavailable = false;
  g_layer.composed = false;
  g_layerInUse = false;
}

void SetBoardLayerEnabled(bool enabled) { g_layerEnabled = enabled; }
