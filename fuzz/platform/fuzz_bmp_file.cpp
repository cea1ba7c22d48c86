// fuzz_bmp_file.cpp -- the BMP reader on any bytes: it answers with a picture or a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/graphics_bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> argb;
  int width = 0;
  int height = 0;
  char error[128];
  if (!ReadBmpFile(data, size, true, argb, width, height, error, sizeof error)) return 0;
  // A picture it accepts is whole: every pixel read from inside the bytes, each opaque or keyed.
  if (width <= 0 || height <= 0 || width > kMaxBmpSide || height > kMaxBmpSide ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    std::abort();
  }
  for (std::uint32_t pixel : argb) {
    if (pixel != 0 && (pixel >> 24) != 0xFF) std::abort();
  }
  return 0;
}
