// graphics_pixel_rule.cpp -- upright quads cut along the pixels and texels their centres pick.
#include "platform/graphics_pixel_rule.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Works out whether a quad's edges run along the axes and cuts each axis separately into runs of
// pixels paired with their texels. The axes can be cut apart because in such a quad x alone
// decides the texel column and y alone the texel row. FindUprightQuad picks the three corners that
// describe both axes; CutUprightQuadSpans scales their coordinates to texels and runs CutQuadAxis
// from a to b and from a to d.
bool FindUprightQuad(const ScreenVertex (&vertices)[4], UprightQuad& upright) {
  for (const ScreenVertex& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v) ||
        v.color != vertices[0].color) {
      return false;
    }
  }
  // Corners in the game's order, the first edge across, or one corner further round.
  for (int start = 0; start < 2; ++start) {
    const ScreenVertex& a = vertices[start];
    const ScreenVertex& b = vertices[start + 1];
    const ScreenVertex& c = vertices[start + 2];
    // With start 1 the fourth corner wraps round to vertex 0.
    const ScreenVertex& d = vertices[(start + 3) % 4];
    if (a.y == b.y && d.y == c.y && a.x == d.x && b.x == c.x && a.u == d.u && b.u == c.u &&
        a.v == b.v && d.v == c.v) {
      upright = UprightQuad{&a, &b, &d};
      return true;
    }
  }
  return false;
}

int CutQuadAxis(double edge0, double edge1, double tex0, double tex1, int textureSize,
                int targetSize, PixelSpan* spans) {
  // Edges and texture coordinates swap together, so a mirrored quad keeps its picture and its
  // texels simply run backwards.
  if (edge1 < edge0) {
    std::swap(edge0, edge1);
    std::swap(tex0, tex1);
  }
  // Pixel p is lit when edge0 <= p + 0.5 < edge1. Clamped while still double, so that corners
  // far off the target convert safely.
  const double first = std::max(std::ceil(edge0 - 0.5), 0.0);
  // Edges 10.5 and 13.2 give first 10 and end 13, so pixels 10, 11 and 12 are lit.
  const double end = std::min(std::ceil(edge1 - 0.5), static_cast<double>(targetSize));
  // Equal edges always end here, which keeps the division below from dividing by zero.
  if (!(first < end)) return 0;
  const int firstPixel = static_cast<int>(first);
  const int endPixel = static_cast<int>(end);
  const double perPixel = (tex1 - tex0) / (edge1 - edge0);
  const double lastTexel = textureSize - 1;
  const auto texelAt = [&](int pixel) {
    const double at = std::floor(tex0 + (pixel + 0.5 - edge0) * perPixel);
    // Coordinates outside the image repeat its border texel; NaN is caught first because
    // converting it to int is undefined.
    return std::isnan(at) ? 0 : static_cast<int>(std::clamp(at, 0.0, lastTexel));
  };
  const int firstTexel = texelAt(firstPixel);
  const int pixels = endPixel - firstPixel;
  // One texel per pixel, as the game draws nearly everything: a single run.
  if (perPixel == 1.0 && texelAt(endPixel - 1) == firstTexel + pixels - 1) {
    spans[0] = PixelSpan{firstPixel, pixels, firstTexel, pixels};
    return 1;
  }
  int count = 0;
  for (int pixel = firstPixel; pixel < endPixel; ++pixel) {
    const int texel = pixel == firstPixel ? firstTexel : texelAt(pixel);
    if (count > 0) {
      PixelSpan& last = spans[count - 1];
      // A span of one pixel fits both tests, so its second pixel settles its kind. Texels 5, 5, 6,
      // 6 become two spans of 2 pixels and 1 texel each.
      if (last.texels == 1 && texel == last.texel) {
        ++last.pixels;
        continue;
      }
      if (last.texels == last.pixels && texel == last.texel + last.texels) {
        ++last.pixels;
        ++last.texels;
        continue;
      }
    }
    if (count == kMaxPixelSpans) return -1;
    spans[count++] = PixelSpan{pixel, 1, texel, 1};
  }
  return count;
}

float TexelBoundaryCoordinate(int texel, int textureSize) {
  float u = static_cast<float>(static_cast<double>(texel) / textureSize);
  while (u * static_cast<float>(textureSize) < static_cast<float>(texel)) {
    u = std::nextafter(u, 2.0f);
  }
  return u;
}

bool CutUprightQuadSpans(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                         int textureWidth, int textureHeight, int targetWidth, int targetHeight,
                         QuadCutRoom& room, int& columns, int& rows) {
  columns = CutQuadAxis(a.x, b.x, static_cast<double>(a.u) * textureWidth,
                        static_cast<double>(b.u) * textureWidth, textureWidth, targetWidth,
                        room.columns);
  rows = CutQuadAxis(a.y, d.y, static_cast<double>(a.v) * textureHeight,
                     static_cast<double>(d.v) * textureHeight, textureHeight, targetHeight,
                     room.rows);
  // Zero columns or rows still count as success, with nothing to draw. Each count is at most 2048,
  // so the product cannot overflow.
  return columns >= 0 && rows >= 0 && columns * rows <= kMaxQuadPieces;
}
