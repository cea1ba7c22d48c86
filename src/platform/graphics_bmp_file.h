// graphics_bmp_file.h -- the pixels of a BMP file's bytes as ARGB, for a device that loads its
// pictures itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures larger than this on a side are refused: the game's are 1024 x 768 at most, and no
// drawing device takes textures much beyond.
inline constexpr int kMaxBmpSide = 8192;

// Reads an uncompressed BMP (24 or 32 bits a pixel, rows bottom-up or top-down) into argb, width
// rows of width pixels from the top. Only the colour channels count (32-bit files often carry an
// alpha of 0 no paint program meant): every pixel comes out opaque, except that with
// colourKeyMagenta a pixel of exactly (255, 0, 255) becomes transparent black. False, with why in
// error (size bytes, its NUL included), for anything else.
bool ReadBmpFile(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta,
                 std::vector<std::uint32_t>& argb, int& width, int& height, char* error,
                 std::size_t errorSize);
