// fuzz_bmp.cpp -- any file bytes through the BMP reader: refused with a reason, or a picture
// whose every pixel is opaque or keyed, never a read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graphics_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool keyed : {false, true}) {
    BmpPicture picture;
    char reason[kBmpReasonSize] = "";
    if (!DecodeBmp(data, size, keyed, picture, reason)) {
      // A refusal always says why, and leaves the picture as it was.
      if (reason[0] == '\0' || std::strlen(reason) >= sizeof reason || !picture.argb.empty()) {
        std::abort();
      }
      continue;
    }
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kBmpMaxSide ||
        picture.height > kBmpMaxSide ||
        picture.argb.size() != static_cast<std::size_t>(picture.width) * picture.height) {
      std::abort();
    }
    for (std::uint32_t argb : picture.argb) {
      const std::uint32_t alpha = argb >> 24;
      if (alpha == 0xFF) continue;
      // See-through only where the key made it so, and then black.
      if (!keyed || argb != 0) std::abort();
    }
  }
  return 0;
}
