// graphics_vertex.h -- the vertex format the drawing device takes: one pre-transformed corner.
#pragma once

#include <cstdint>

// One pre-transformed vertex as the renderer takes it: position, depth 0, rhw 1, ARGB colour
// (only alpha varies), texture coordinate. 28 bytes, no padding.
struct ScreenVertex {
  float x;
  float y;
  float z;
  float rhw;
  std::uint32_t color;
  float u;
  float v;
};
static_assert(sizeof(ScreenVertex) == 28);
