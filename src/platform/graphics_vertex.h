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

// Indices drawing `quads` quads of four vertices each as the fan (0, 1, 2), (0, 2, 3) of its own
// corners: six a quad, for a device that draws a run of quads as one indexed triangle list.
template <typename Index>
void FillQuadFanIndices(Index* indices, int quads) {
  for (int q = 0; q < quads; ++q) {
    const int base = q * 4;
    Index* index = &indices[q * 6];
    index[0] = static_cast<Index>(base);
    index[1] = static_cast<Index>(base + 1);
    index[2] = static_cast<Index>(base + 2);
    index[3] = static_cast<Index>(base);
    index[4] = static_cast<Index>(base + 2);
    index[5] = static_cast<Index>(base + 3);
  }
}
