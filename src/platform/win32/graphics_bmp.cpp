// win32/graphics_bmp.cpp -- BMP decoding with the sprite sheet's 1-bit alpha from its magenta key.
#include "platform/win32/graphics_bmp.h"

#include <cstdio>

#include "platform/host_files.h"

namespace {

// Turns a BMP held in memory into 32-bit ARGB pixels, top row first. LoadBmpFile reads a whole
// file into a buffer and hands it to DecodeBmp, which checks the headers, then the palette, then
// the extent of the pixel data, and only then allocates and converts. Each check bounds the values
// that later arithmetic and reads rely on, so their order matters. Failures go through Fail, which
// passes a fixed text back to the caller.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; later headers are longer
constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionBitfields = 3;  // 32-bit files with masks, as written by some
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kMagenta = 0x00FF00FFu;
// A BMP of the largest side in 32 bits, with room for its headers and palette.
constexpr std::int64_t kMaxFileSize =
    static_cast<std::int64_t>(kBmpMaxSide) * kBmpMaxSide * 4 + (1 << 16);

// Assembled byte by byte, low byte first, so the header fields may sit at any alignment.
std::uint32_t Read16(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }
std::uint32_t Read32(const std::uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

// Returns false in every case, so a caller can report and leave in one statement; a null error
// just drops the text.
bool Fail(const char** error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta, BmpImage& out,
               const char** error) {
  // Cleared before the first check, so a rejected file leaves an empty image and not the previous
  // picture.
  out = BmpImage{};
  if (bytes == nullptr || size < kFileHeaderSize + kInfoHeaderSize) {
    return Fail(error, "too short for a BMP");
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') return Fail(error, "not a BMP (no BM mark)");
  const std::uint32_t pixelOffset = Read32(bytes + 10);
  const std::uint8_t* info = bytes + kFileHeaderSize;
  const std::uint32_t infoSize = Read32(info);
  // The size check above keeps this subtraction from wrapping; passing it puts the end of the info
  // header within the buffer.
  if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) {
    return Fail(error, "unknown BMP header");
  }
  const auto width = static_cast<std::int32_t>(Read32(info + 4));
  const auto rawHeight = static_cast<std::int32_t>(Read32(info + 8));
  const std::uint32_t bits = Read16(info + 14);
  const std::uint32_t compression = Read32(info + 16);
  std::uint32_t paletteCount = Read32(info + 32);
  const bool topDown = rawHeight < 0;
  // -2^31 has no positive counterpart; it is far beyond the side limit anyway.
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide) {
    return Fail(error, "BMP size out of range");
  }
  if (bits != 8 && bits != 24 && bits != 32) return Fail(error, "BMP depth not 8, 24 or 32 bits");
  if (compression != kCompressionNone && !(compression == kCompressionBitfields && bits == 32)) {
    return Fail(error, "compressed BMP");
  }

  std::uint32_t palette[256] = {};
  if (bits == 8) {
    // A count of 0 in the header stands for the full 256 entries.
    if (paletteCount == 0) paletteCount = 256;
    if (paletteCount > 256) return Fail(error, "BMP palette too long");
    const std::size_t paletteAt = kFileHeaderSize + infoSize;
    if (paletteAt + paletteCount * 4 > size) return Fail(error, "BMP palette cut short");
    for (std::uint32_t i = 0; i < paletteCount; ++i) {
      const std::uint8_t* entry = bytes + paletteAt + i * 4;  // blue, green, red, unused
      palette[i] = static_cast<std::uint32_t>(entry[2]) << 16 | entry[1] << 8 | entry[0];
    }
  }

  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) &
  // ~3 gives 16.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits / 8 + 3) & ~3ull;
  // The offset is compared first, so that size - pixelOffset cannot wrap.
  if (pixelOffset > size || rowBytes * static_cast<std::uint64_t>(height) > size - pixelOffset) {
    return Fail(error, "BMP pixels cut short");
  }
  out.width = width;
  out.height = static_cast<int>(height);
  out.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last row first: with height 3, output row 0 comes from file row 2.
    const std::int64_t fileRow = topDown ? y : height - 1 - y;
    const std::uint8_t* row = bytes + pixelOffset + static_cast<std::uint64_t>(fileRow) * rowBytes;
    std::uint32_t* dest = out.argb.data() + y * width;
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t rgb = 0;
      if (bits == 8) {
        const std::uint8_t index = row[x];
        if (index >= paletteCount) {
          // The pixels are already allocated and partly filled here, so the image is emptied
          // again.
          out = BmpImage{};
          return Fail(error, "BMP pixel outside its palette");
        }
        rgb = palette[index];
      } else {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
        rgb = static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
      }
      // The top byte of rgb is still 0 here, so the key compares colour alone; alpha is added
      // afterwards.
      dest[x] = (colourKeyMagenta && rgb == kMagenta) ? 0u : (rgb | kOpaque);
    }
  }
  return true;
}

bool LoadBmpFile(const char* path, bool colourKeyMagenta, BmpImage& out, const char** error) {
  std::FILE* file = OpenGameFile(path);
  if (file == nullptr) return Fail(error, "cannot be opened");
  const std::int64_t size = ReadGameFileSize(file);
  bool ok = false;
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (size <= 0 || size > kMaxFileSize) {
    Fail(error, size <= 0 ? "not a readable file" : "too large for a BMP");
  } else {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      Fail(error, "cannot be read");
    } else {
      ok = DecodeBmp(bytes.data(), bytes.size(), colourKeyMagenta, out, error);
    }
  }
  std::fclose(file);
  return ok;
}
