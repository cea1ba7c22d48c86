// graphics_bmp_file.cpp -- an uncompressed BMP's rows turned into ARGB with the magenta key.
#include "platform/graphics_bmp_file.h"

#include <cstdio>

namespace {

// Checks the signature, header length, format, dimensions and pixel extent in turn, and writes
// width, height and argb only once all of them pass, so a refusal leaves those three as the caller
// had them. Header fields are read byte by byte, lowest byte first, which needs no alignment and
// gives the same values on any host.
constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeaderMin = 40;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool Fail(char* error, std::size_t errorSize, const char* why) {
  if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", why);
  return false;
}

}  // namespace

bool ReadBmpFile(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta,
                 std::vector<std::uint32_t>& argb, int& width, int& height, char* error,
                 std::size_t errorSize) {
  // The 54 bytes required here cover every header field read below, so those reads need no bounds
  // checks of their own.
  if (bytes == nullptr || size < kFileHeader + kInfoHeaderMin || bytes[0] != 'B' ||
      bytes[1] != 'M') {
    return Fail(error, errorSize, "not a BMP file");
  }
  const std::uint32_t pixelOffset = Read32(bytes + 10);
  const std::uint8_t* info = bytes + kFileHeader;
  const std::uint32_t infoSize = Read32(info);
  // size is at least 54 by now, so the subtraction cannot wrap.
  if (infoSize < kInfoHeaderMin || infoSize > size - kFileHeader) {
    return Fail(error, errorSize, "the BMP's header is cut short");
  }
  const auto fileWidth = static_cast<std::int32_t>(Read32(info + 4));
  const auto fileHeight = static_cast<std::int32_t>(Read32(info + 8));
  const std::uint16_t bits = Read16(info + 14);
  const std::uint32_t compression = Read32(info + 16);
  if (compression != kUncompressed || (bits != 24 && bits != 32)) {
    return Fail(error, errorSize, "only uncompressed 24- and 32-bit BMPs are read");
  }
  // A negative height stores the rows top-down.
  const bool topDown = fileHeight < 0;
  // Widened before negating, because -2147483648 has no positive 32-bit counterpart.
  const std::int64_t rows = topDown ? -static_cast<std::int64_t>(fileHeight) : fileHeight;
  if (fileWidth <= 0 || rows <= 0 || fileWidth > kMaxBmpSide || rows > kMaxBmpSide) {
    return Fail(error, errorSize, "the BMP's size is out of range");
  }
  const std::size_t pixelBytes = bits / 8;
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, rounded up
  // to 16.
  const std::size_t rowBytes = (static_cast<std::size_t>(fileWidth) * pixelBytes + 3) & ~std::size_t{3};
  // The offset is tested first so that size - pixelOffset cannot wrap. With sides of at most 8192
  // the product stays within 268435456, which fits even a 32-bit size_t.
  if (pixelOffset > size || rowBytes * static_cast<std::size_t>(rows) > size - pixelOffset) {
    return Fail(error, errorSize, "the BMP's pixels run past the end of the file");
  }
  width = fileWidth;
  height = static_cast<int>(rows);
  argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files are flipped here: of 3 rows, y = 0 takes file row 2.
    const std::size_t fileRow = topDown ? static_cast<std::size_t>(y)
                                        : static_cast<std::size_t>(height - 1 - y);
    const std::uint8_t* p = bytes + pixelOffset + fileRow * rowBytes;
    std::uint32_t* out = argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x, p += pixelBytes) {
      const std::uint32_t rgb = static_cast<std::uint32_t>(p[2]) << 16 |
                                static_cast<std::uint32_t>(p[1]) << 8 | p[0];
      out[x] = (colourKeyMagenta && rgb == kMagenta) ? 0u : (rgb | kOpaque);
    }
  }
  return true;
}
