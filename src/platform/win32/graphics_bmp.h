// win32/graphics_bmp.h -- the game's two pictures read from their BMP files into the 32-bit ARGB
// pixels the device's textures are made from. Plain C++ (no Windows header): the fuzzer runs it
// on the build machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture is never larger than this on either side; a header that says more is damaged.
inline constexpr int kBmpMaxSide = 8192;

struct BmpImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // top row first, width * height pixels
};

// The BMPs paint programs write: BITMAPINFOHEADER or later, uncompressed 8-bit (palette), 24- and
// 32-bit, bottom-up or top-down. Every pixel comes out opaque (a 32-bit file's fourth byte is not
// read as alpha: paint programs leave it 0); with colourKeyMagenta every pixel of exactly red
// 255, green 0, blue 255 becomes transparent black instead. False, with error naming what is
// wrong, for anything else.
bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta, BmpImage& out,
               const char** error);

// The file by its UTF-8 game name (OpenGameFile), then DecodeBmp.
bool LoadBmpFile(const char* path, bool colourKeyMagenta, BmpImage& out, const char** error);
