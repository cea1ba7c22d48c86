// icon.h -- the desktop icon: the ball flying towards a goal on the dusk board, at any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Square RGBA picture, rows from the top, four bytes a pixel; corners are transparent.
struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

// Draws the icon at size × size pixels (each pixel averaged over a 4 × 4 grid of samples).
IconImage MakeIcon(int size);

// Writes the picture as a PNG (8-bit RGBA, stored deflate blocks). False on any I/O error.
bool WritePng(const IconImage& image, const std::string& path);
