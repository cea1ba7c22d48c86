// pixel_check.h -- reading back and comparing pixels of the headless device.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graphics_device.h"

namespace pixel_check {

// 0xRRGGBB of one pixel of the target, or 0xDEADBEEF-like garbage marker when unreadable.
inline std::uint32_t RgbAt(GraphicsDevice& device, int x, int y) {
  std::uint32_t argb = 0;
  if (!device.ReadPixels(x, y, 1, 1, &argb)) {
    return 0xFFFFFFFFu;
  }
  return argb & 0xFFFFFFu;
}

inline int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// src over dst at alpha / 255, per channel, exact (the renderer may round differently).
inline std::uint32_t Blend(std::uint32_t src, std::uint32_t dst, int alpha) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const int c = (Channel(src, shift) * alpha + Channel(dst, shift) * (255 - alpha) + 127) / 255;
    out |= static_cast<std::uint32_t>(c) << shift;
  }
  return out;
}

// Within a few steps per channel: blending rounds differently from one renderer to another.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) {
      return false;
    }
  }
  return true;
}

inline std::string Hex(std::uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

}  // namespace pixel_check
