// quad.cpp -- set-up, texture cells, moves, scaling and the overlap test of screen quads.
#include "game/quad.h"

namespace {

// The centre takes x from the top-left and bottom-right corners and y from the top-right and
// bottom-left ones, formed in double and kept as a float like every other coordinate.
float CentreX(const SpriteQuad& quad) {
  const double left = quad.vertices[0].x;
  const double right = quad.vertices[2].x;
  return static_cast<float>(left + (right - left) * 0.5);
}

float CentreY(const SpriteQuad& quad) {
  const double top = quad.vertices[1].y;
  const double bottom = quad.vertices[3].y;
  return static_cast<float>(top + (bottom - top) * 0.5);
}

float CellToUV(float cell) { return static_cast<float>(cell * kCellToUV); }

}  // namespace

void SetupQuad(SpriteQuad& quad, std::int32_t alpha, float left, float top, float right,
               float bottom, float cellLeft, float cellTop, float cellRight, float cellBottom) {
  const std::uint32_t color = (static_cast<std::uint32_t>(alpha & 0xFF) << 24) | 0x00FFFFFFu;
  const float xs[4] = {left, right, right, left};
  const float ys[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    ScreenVertex& v = quad.vertices[i];
    v.x = xs[i];
    v.y = ys[i];
    v.z = 0.0f;
    v.rhw = 1.0f;
    v.color = color;
  }
  SetQuadUV(quad, cellLeft, cellTop, cellRight, cellBottom);
}

void SetQuadUV(SpriteQuad& quad, float cellLeft, float cellTop, float cellRight, float cellBottom) {
  const float uL = CellToUV(cellLeft);
  const float vT = CellToUV(cellTop);
  const float uR = CellToUV(cellRight);
  const float vB = CellToUV(cellBottom);
  quad.vertices[0].u = uL;
  quad.vertices[0].v = vT;
  quad.vertices[1].u = uR;
  quad.vertices[1].v = vT;
  quad.vertices[2].u = uR;
  quad.vertices[2].v = vB;
  quad.vertices[3].u = uL;
  quad.vertices[3].v = vB;
}

void TranslateQuad(SpriteQuad& quad, float dx, float dy, float dz) {
  for (ScreenVertex& v : quad.vertices) {
    v.x = v.x + dx;
    v.y = v.y + dy;
    v.z = v.z + dz;
  }
}

void ScaleQuad(SpriteQuad& quad, float sx, float sy, float sz) {
  const float cx = CentreX(quad);
  const float cy = CentreY(quad);
  TranslateQuad(quad, -cx, -cy, 0.0f);
  for (ScreenVertex& v : quad.vertices) {
    v.x = v.x * sx;
    v.y = v.y * sy;
    v.z = v.z * sz;
  }
  TranslateQuad(quad, cx, cy, 0.0f);
}

namespace {

struct Box {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// Edges are truncated toward zero, not floored: a box reaching half a pixel past the left
// edge of the screen still starts at 0.
Box CollisionBox(const SpriteQuad& quad, InsetRect insets) {
  const double cx = CentreX(quad);
  const double cy = CentreY(quad);
  return Box{
      static_cast<std::int32_t>(cx - insets.left), static_cast<std::int32_t>(cy - insets.top),
      static_cast<std::int32_t>(cx + insets.right), static_cast<std::int32_t>(cy + insets.bottom)};
}

}  // namespace

bool QuadsOverlap(const SpriteQuad& a, const SpriteQuad& b, InsetRect aInsets, InsetRect bInsets) {
  const Box boxA = CollisionBox(a, aInsets);
  const Box boxB = CollisionBox(b, bInsets);
  return boxA.left <= boxB.right && boxA.top <= boxB.bottom && boxA.right >= boxB.left &&
         boxA.bottom >= boxB.top;
}
