// image.h -- a plain RGB canvas with the few drawing operations the sheet and background need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kMagenta{255, 0, 255};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row 0 at the top

  Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Writes a 24-bit uncompressed BMP (bottom-up rows padded to 4 bytes). False on any I/O error.
bool WriteBmp(const Image& image, const std::string& path);

// Reads back a 24-bit uncompressed BMP as written above (tests use it). False if it is not one.
bool ReadBmp(const std::string& path, Image& image);
