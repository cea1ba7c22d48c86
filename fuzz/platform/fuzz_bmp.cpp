// fuzz_bmp.cpp -- the Windows device's BMP reader on any bytes: a picture of the size it says,
// with every pixel opaque or (keyed) transparent black, or a refusal that leaves nothing.
#include <cstdint>
#include <cstdlib>

#include "platform/win32/graphics_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool keyed : {false, true}) {
    BmpImage image;
    const char* error = nullptr;
    if (!DecodeBmp(data, size, keyed, image, &error)) {
      if (error == nullptr || !image.argb.empty() || image.width != 0) std::abort();
      continue;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > kBmpMaxSide ||
        image.height > kBmpMaxSide ||
        image.argb.size() != static_cast<std::size_t>(image.width) * image.height) {
      std::abort();
    }
    for (std::uint32_t pixel : image.argb) {
      const bool opaque = (pixel >> 24) == 0xFF;
      if (!opaque && !(keyed && pixel == 0)) std::abort();
      if (opaque && keyed && (pixel & 0xFFFFFF) == 0xFF00FF) std::abort();
    }
  }
  return 0;
}
