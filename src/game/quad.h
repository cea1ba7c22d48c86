// quad.h -- the screen quad: four pre-transformed vertices that are both picture and geometry.
#pragma once

#include <cstdint>

#include "platform/graphics_vertex.h"

// Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (clockwise on screen);
// drawn as the fan (0, 1, 2), (0, 2, 3).
struct SpriteQuad {
  ScreenVertex vertices[4];
};
static_assert(sizeof(SpriteQuad) == 112);

// A collision box as distances in pixels from a quad's centre to each of its sides.
struct InsetRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// Texture cells are sixty-fourths of the texture: u = cell x * 0.015625.
inline constexpr double kCellToUV = 0.015625;

// Writes every field of the four vertices: colour (alpha << 24) | 0xFFFFFF, the screen
// rectangle, depth 0, rhw 1 and the texture cell rectangle.
void SetupQuad(SpriteQuad& quad, std::int32_t alpha, float left, float top, float right,
               float bottom, float cellLeft, float cellTop, float cellRight, float cellBottom);

// Rewrites the eight texture coordinates only.
void SetQuadUV(SpriteQuad& quad, float cellLeft, float cellTop, float cellRight,
               float cellBottom);

// Adds the offset to every vertex, each sum rounded to single precision.
void TranslateQuad(SpriteQuad& quad, float dx, float dy, float dz);

// Scales about the quad's centre (computed once, before anything moves); every intermediate
// is rounded to single precision, so scaling by s then 1/s need not give the quad back.
void ScaleQuad(SpriteQuad& quad, float sx, float sy, float sz);

// True when the collision boxes touch or overlap; box edges are truncated toward zero.
bool QuadsOverlap(const SpriteQuad& a, const SpriteQuad& b, InsetRect aInsets,
                  InsetRect bInsets);
