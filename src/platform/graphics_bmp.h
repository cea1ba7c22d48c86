// graphics_bmp.h -- the game's pictures: BMP files read into the ARGB pixels textures are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture as a drawing device takes it: width x height ARGB pixels, top row first.
struct BmpPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// Room for the reason a picture was refused, NUL included.
inline constexpr std::size_t kBmpReasonSize = 160;
// Larger sides are refused before anything is allocated: no texture the game could use is wider.
inline constexpr int kBmpMaxSide = 16384;
// Larger files are refused unread.
inline constexpr std::size_t kBmpMaxFileBytes = 64u << 20;

// Decodes the bytes of a BMP file: 8-bit palettised, 24- and 32-bit pixels (uncompressed, or for
// 32 bits colour masks of 8 bits a channel), rows bottom-up or top-down. Only the colour channels
// count: every pixel comes out opaque (32-bit files often carry an alpha byte of 0 that paint
// programs never meant as transparency); with colourKeyMagenta, every pixel of exactly red 255,
// green 0, blue 255 becomes transparent black instead. Every size in the headers is checked
// against the bytes there are. False, with picture untouched and reason set, for anything else.
bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta,
               BmpPicture& picture, char (&reason)[kBmpReasonSize]);

// LoadTexture of every device: the file's bytes through DecodeBmp. A failure is told on standard
// error with its reason ("mat.bmp: ..."); the game shows its own message for it.
bool ReadBmpFile(const char* path, bool colourKeyMagenta, BmpPicture& picture);
