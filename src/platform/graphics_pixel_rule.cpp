// graphics_pixel_rule.cpp -- an upright quad cut along the pixels and texels the centre rule picks.
#include "platform/graphics_pixel_rule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The texture coordinate of a texel boundary that SDL's software renderer, which multiplies it by
// the image size in single precision and truncates, takes back to that very boundary: the first
// float at or above it. Renderers that sample at pixel centres then sample well inside the texels.
float BoundaryCoordinate(int texel, int textureSize) {
  float u = static_cast<float>(static_cast<double>(texel) / textureSize);
  while (u * static_cast<float>(textureSize) < static_cast<float>(texel)) {
    u = std::nextafter(u, 2.0f);
  }
  return u;
}

}  // namespace

int QuadPixelCutter::CutAxis(double edge0, double edge1, double tex0, double tex1,
                             int textureSize, int targetSize, Span* spans) {
  if (edge1 < edge0) {
    std::swap(edge0, edge1);
    std::swap(tex0, tex1);
  }
  // Pixel p is lit when edge0 <= p + 0.5 < edge1. Clamped while still double, so that corners
  // far off the target convert safely.
  const double first = std::max(std::ceil(edge0 - 0.5), 0.0);
  const double end = std::min(std::ceil(edge1 - 0.5), static_cast<double>(targetSize));
  if (!(first < end)) return 0;
  const int firstPixel = static_cast<int>(first);
  const int endPixel = static_cast<int>(end);
  const double perPixel = (tex1 - tex0) / (edge1 - edge0);
  const double lastTexel = textureSize - 1;
  const auto texelAt = [&](int pixel) {
    const double at = std::floor(tex0 + (pixel + 0.5 - edge0) * perPixel);
    return std::isnan(at) ? 0 : static_cast<int>(std::clamp(at, 0.0, lastTexel));
  };
  const int firstTexel = texelAt(firstPixel);
  const int pixels = endPixel - firstPixel;
  // One texel per pixel, as the game draws nearly everything: a single run.
  if (perPixel == 1.0 && texelAt(endPixel - 1) == firstTexel + pixels - 1) {
    spans[0] = Span{firstPixel, pixels, firstTexel, pixels};
    return 1;
  }
  int count = 0;
  for (int pixel = firstPixel; pixel < endPixel; ++pixel) {
    const int texel = pixel == firstPixel ? firstTexel : texelAt(pixel);
    if (count > 0) {
      Span& last = spans[count - 1];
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
    if (count == kMaxSpans) return -1;
    spans[count++] = Span{pixel, 1, texel, 1};
  }
  return count;
}

bool QuadPixelCutter::Cut(const ScreenVertex (&vertices)[4], int textureWidth, int textureHeight,
                          int targetWidth, int targetHeight) {
  rowCount_ = 0;
  columnCount_ = 0;
  for (const ScreenVertex& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) ||
        !std::isfinite(v.v) || v.color != vertices[0].color) {
      return false;
    }
  }
  textureWidth_ = textureWidth;
  textureHeight_ = textureHeight;
  // Corners in the game's order, the first edge across, or one corner further round.
  for (int start = 0; start < 2; ++start) {
    const ScreenVertex& a = vertices[start];
    const ScreenVertex& b = vertices[start + 1];
    const ScreenVertex& c = vertices[start + 2];
    const ScreenVertex& d = vertices[(start + 3) % 4];
    if (a.y == b.y && d.y == c.y && a.x == d.x && b.x == c.x && a.u == d.u && b.u == c.u &&
        a.v == b.v && d.v == c.v) {
      return CutRectangle(a, b, d, targetWidth, targetHeight);
    }
  }
  return false;
}

// The upright quad with corners a, b across and a, d down.
bool QuadPixelCutter::CutRectangle(const ScreenVertex& a, const ScreenVertex& b,
                                   const ScreenVertex& d, int targetWidth, int targetHeight) {
  const int columns = CutAxis(a.x, b.x, static_cast<double>(a.u) * textureWidth_,
                              static_cast<double>(b.u) * textureWidth_, textureWidth_, targetWidth,
                              columns_);
  const int rows = CutAxis(a.y, d.y, static_cast<double>(a.v) * textureHeight_,
                           static_cast<double>(d.v) * textureHeight_, textureHeight_, targetHeight,
                           rows_);
  if (columns < 0 || rows < 0 || columns * rows > kMaxPieces) {
    return false;
  }
  corner_ = a;
  rowCount_ = rows;
  columnCount_ = columns;
  return true;
}

void QuadPixelCutter::Piece(int index, ScreenVertex (&piece)[4]) const {
  const Span& r = rows_[index / columnCount_];
  const Span& c = columns_[index % columnCount_];
  for (ScreenVertex& corner : piece) {
    corner = corner_;
  }
  const float top = BoundaryCoordinate(r.texel, textureHeight_);
  const float bottom = BoundaryCoordinate(r.texel + r.texels, textureHeight_);
  const float left = BoundaryCoordinate(c.texel, textureWidth_);
  const float right = BoundaryCoordinate(c.texel + c.texels, textureWidth_);
  piece[0].y = piece[1].y = static_cast<float>(r.pixel);
  piece[2].y = piece[3].y = static_cast<float>(r.pixel + r.pixels);
  piece[0].v = piece[1].v = top;
  piece[2].v = piece[3].v = bottom;
  piece[0].x = piece[3].x = static_cast<float>(c.pixel);
  piece[1].x = piece[2].x = static_cast<float>(c.pixel + c.pixels);
  piece[0].u = piece[3].u = left;
  piece[1].u = piece[2].u = right;
}
