// bmp_writer.h -- writes the small BMP fixtures the drawing tests load (8-, 24- and 32-bit).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace bmp_fixture {

// Colour of pixel (x, y), top row first, as 0xRRGGBB.
using PixelFn = std::function<std::uint32_t(int x, int y)>;

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// As paint programs write them: bottom-up rows padded to four bytes, BI_RGB, and for 32 bits an
// unused fourth byte of 0. For 8 bits the image may use at most 256 colours. False on failure.
inline bool WriteBmp(const char* path, int width, int height, int bits, const PixelFn& pixel) {
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> pixels;
  const int rowBytes = (width * bits / 8 + 3) & ~3;
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t rowStart = pixels.size();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixel(x, y) & 0xFFFFFF;
      if (bits == 8) {
        std::size_t index = 0;
        while (index < palette.size() && palette[index] != rgb) {
          ++index;
        }
        if (index == palette.size()) {
          if (palette.size() == 256) {
            return false;
          }
          palette.push_back(rgb);
        }
        pixels.push_back(static_cast<std::uint8_t>(index));
      } else {
        pixels.push_back(static_cast<std::uint8_t>(rgb));
        pixels.push_back(static_cast<std::uint8_t>(rgb >> 8));
        pixels.push_back(static_cast<std::uint8_t>(rgb >> 16));
        if (bits == 32) {
          pixels.push_back(0);
        }
      }
    }
    pixels.resize(rowStart + static_cast<std::size_t>(rowBytes), 0);
  }
  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size() * 4);
  const std::uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<std::uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  Put32(file, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  Put32(file, 40);
  Put32(file, static_cast<std::uint32_t>(width));
  Put32(file, static_cast<std::uint32_t>(height));
  Put16(file, 1);
  Put16(file, static_cast<std::uint32_t>(bits));
  Put32(file, 0);  // BI_RGB
  Put32(file, static_cast<std::uint32_t>(pixels.size()));
  Put32(file, 2835);
  Put32(file, 2835);
  Put32(file, static_cast<std::uint32_t>(palette.size()));
  Put32(file, 0);
  for (std::uint32_t rgb : palette) {
    Put32(file, rgb);  // blue, green, red, reserved
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    return false;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace bmp_fixture
