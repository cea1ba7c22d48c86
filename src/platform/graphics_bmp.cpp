// graphics_bmp.cpp -- the BMP reader: headers checked against the file's length, then the pixels.
#include "platform/graphics_bmp.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Turns BMP files into opaque ARGB pixels, top row first. ReadBmpFile loads the whole file and
// passes it to DecodeBmp, which checks the headers, then the masks or palette, then the pixel
// range, and converts the rows last. Each check relies on the ones before it, so their order
// matters: later subtractions and reads assume bounds already proved. Refuse fills the caller's
// reason buffer, which ReadBmpFile prints. The picture is assigned after the last possible
// refusal, so a failed decode leaves it as it was.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;  // the oldest header: 16-bit sides, 3-byte palette
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kMaskBytes = 12;      // red, green, blue masks after a 40-byte header
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::uint32_t kRunLength8 = 1;    // BI_RLE8
constexpr std::uint32_t kRunLength4 = 2;    // BI_RLE4
constexpr std::uint32_t kColourMasks = 3;   // BI_BITFIELDS
constexpr std::uint32_t kPaletteMax = 256;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

// BMP numbers are stored low byte first; building them from bytes works at any alignment and on
// any host.
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool KnownHeaderSize(std::uint32_t size) {
  // BITMAPCOREHEADER, BITMAPINFOHEADER, its two extensions with masks, V4 and V5.
  return size == kCoreHeaderBytes || size == kInfoHeaderBytes || size == 52 || size == 56 ||
         size == 108 || size == 124;
}

// The reason, formatted, and false to return. (Compilers that do not know the attribute, which
// has the format checked against the arguments, ignore it.)
[[gnu::format(printf, 2, 3)]] bool Refuse(char (&reason)[kBmpReasonSize], const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The array is passed by reference, so sizeof gives its full size, not a pointer's. A longer
  // text is cut and still terminated.
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  return false;
}

// Where a channel sits in a 32-bit pixel: 8 contiguous bits from shift. False for any other mask.
bool ByteMaskShift(std::uint32_t mask, int& shift) {
  // A mask of 0x00FF0000 gives shift 16. When nothing matches, shift is left at 25, so the caller
  // must not use it after false.
  for (shift = 0; shift <= 24; ++shift) {
    if (mask == 0xFFu << shift) return true;
  }
  return false;
}

std::uint32_t Finish(std::uint32_t rgb, bool colourKeyMagenta) {
  // The comparison works because rgb arrives with its top byte 0: 0x00FF00FF becomes 0 with the
  // key on, while 0x00102030 becomes 0xFF102030.
  return colourKeyMagenta && rgb == kMagenta ? 0u : (rgb | kOpaque);
}

// The one place picture files are read from; bytes holds the whole file. False with reason set.
bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes,
                   char (&reason)[kBmpReasonSize]) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Refuse(reason, "cannot be opened: %s", std::strerror(errno));
  bytes.clear();
  std::uint8_t chunk[65536];
  bool failed = false;
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    // Tested before the insert, so bytes does not grow past the limit, even if the file grows
    // while it is read.
    if (bytes.size() + got > kBmpMaxFileBytes) {
      std::fclose(file);
      return Refuse(reason, "larger than %llu MiB",
                    static_cast<unsigned long long>(kBmpMaxFileBytes >> 20));
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read means either the end of the file or an error; ferror tells them apart and has
    // to be asked before the file is closed.
    if (got < sizeof chunk) {
      failed = std::ferror(file) != 0;
      break;
    }
  }
  // fclose stands first in the condition so that it runs even when the read has failed.
  if (std::fclose(file) != 0 || failed) return Refuse(reason, "cannot be read");
  return true;
}

}  // namespace

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, bool colourKeyMagenta,
               BmpPicture& picture, char (&reason)[kBmpReasonSize]) {
  reason[0] = '\0';
  // The extra 4 bytes cover the header-size field, which is read before the rest of the header is
  // known to be there.
  if (bytes == nullptr || size < kFileHeaderBytes + 4) {
    return Refuse(reason, "too short for a BMP (%llu bytes)",
                  static_cast<unsigned long long>(size));
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') {
    return Refuse(reason, "not a BMP file: it starts with %02X %02X, not \"BM\"", bytes[0],
                  bytes[1]);
  }
  const std::uint32_t pixelOffset = Read32(bytes + 10);
  const std::uint32_t headerSize = Read32(bytes + kFileHeaderBytes);
  if (!KnownHeaderSize(headerSize)) {
    return Refuse(reason, "unknown BMP header of %u bytes", headerSize);
  }
  // The sum cannot overflow, since KnownHeaderSize lets through nothing above 124.
  if (size < kFileHeaderBytes + headerSize) {
    return Refuse(reason, "truncated in its %u-byte header (the file has %llu bytes)", headerSize,
                  static_cast<unsigned long long>(size));
  }
  const std::uint8_t* header = bytes + kFileHeaderBytes;
  const bool core = headerSize == kCoreHeaderBytes;
  // Sides as 64-bit numbers, so that no header value can overflow what is computed from them.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = kUncompressed;
  std::uint32_t coloursUsed = 0;
  // The 12-byte header has unsigned 16-bit sides, so its rows are bottom-up, and no compression or
  // colour-count fields, so those keep their defaults.
  if (core) {
    width = Read16(header + 4);
    height = Read16(header + 6);
    planes = Read16(header + 8);
    bits = Read16(header + 10);
  } else {
    width = static_cast<std::int32_t>(Read32(header + 4));
    // The cast brings back the sign: a stored 0xFFFFFFF0 is -16, meaning 16 rows stored top-down.
    height = static_cast<std::int32_t>(Read32(header + 8));
    planes = Read16(header + 12);
    bits = Read16(header + 14);
    compression = Read32(header + 16);
    coloursUsed = Read32(header + 32);
  }
  if (planes != 1) return Refuse(reason, "%u colour planes (a BMP has 1)", planes);
  if (width <= 0)
    return Refuse(reason, "width %lld is not positive", static_cast<long long>(width));
  if (height == 0) return Refuse(reason, "height is 0");
  // A negative height stores the rows top-down.
  const bool topDown = height < 0;
  // Negating in 64 bits also works for -2147483648, which has no positive 32-bit counterpart.
  const std::int64_t rows = topDown ? -height : height;
  if (width > kBmpMaxSide || rows > kBmpMaxSide) {
    return Refuse(reason, "%lld x %lld pixels: larger than %d on a side",
                  static_cast<long long>(width), static_cast<long long>(rows), kBmpMaxSide);
  }
  if (bits != 8 && bits != 24 && bits != 32) {
    return Refuse(reason, "%u-bit pixels are not supported (8, 24 and 32 are)", bits);
  }
  if (compression == kRunLength8 || compression == kRunLength4) {
    return Refuse(reason, "run-length compressed pixels (compression %u) are not supported",
                  compression);
  }
  if (compression != kUncompressed && compression != kColourMasks) {
    return Refuse(reason, "compression %u is not supported (only uncompressed pixels are)",
                  compression);
  }

  // From here on this is the offset of the first byte after the headers, 54 for a 40-byte header;
  // a palette is read from there.
  std::size_t headersEnd = kFileHeaderBytes + headerSize;
  // Standard layout of a 32-bit pixel: blue, green, red, unused.
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  if (compression == kColourMasks) {
    if (bits != 32) return Refuse(reason, "colour masks on %u-bit pixels are not supported", bits);
    // A 40-byte header is followed by the masks; the longer ones hold them.
    const std::uint8_t* masks = header + kInfoHeaderBytes;
    // The masks lie 40 bytes into the header area in both cases, but after a 40-byte header they
    // are extra bytes, so their presence is checked and headersEnd moves from 54 to 66.
    if (headerSize == kInfoHeaderBytes) {
      if (size < headersEnd + kMaskBytes) return Refuse(reason, "truncated in its colour masks");
      headersEnd += kMaskBytes;
    }
    const std::uint32_t red = Read32(masks);
    const std::uint32_t green = Read32(masks + 4);
    const std::uint32_t blue = Read32(masks + 8);
    if (!ByteMaskShift(red, redShift) || !ByteMaskShift(green, greenShift) ||
        !ByteMaskShift(blue, blueShift)) {
      return Refuse(reason, "colour masks %08X %08X %08X are not 8 bits a channel", red, green,
                    blue);
    }
  }

  std::uint32_t palette[kPaletteMax] = {};
  std::uint32_t paletteSize = 0;
  if (bits == 8) {
    // The oldest header's palette has blue, green and red bytes; the later ones add a fourth byte,
    // which is not read.
    const std::size_t entryBytes = core ? 3 : 4;
    // This bound keeps the fill loop inside the fixed table.
    if (coloursUsed > kPaletteMax) {
      return Refuse(reason, "a palette of %u colours (at most %u)", coloursUsed, kPaletteMax);
    }
    paletteSize = coloursUsed != 0 ? coloursUsed : kPaletteMax;
    // "All 256" in a file that keeps fewer before its pixels: the ones there are.
    if (coloursUsed == 0 && pixelOffset > headersEnd &&
        pixelOffset - headersEnd < paletteSize * entryBytes) {
      // With headers ending at 54 and pixels at 118, 64 bytes remain, so the palette has 16
      // four-byte entries.
      paletteSize = static_cast<std::uint32_t>((pixelOffset - headersEnd) / entryBytes);
    }
    // size is already known to reach headersEnd, so the subtraction cannot wrap.
    if (size - headersEnd < paletteSize * entryBytes) {
      return Refuse(reason, "truncated in its palette of %u colours", paletteSize);
    }
    for (std::uint32_t i = 0; i < paletteSize; ++i) {
      const std::uint8_t* entry = bytes + headersEnd + i * entryBytes;
      palette[i] = static_cast<std::uint32_t>(entry[2]) << 16 |
                   static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
    }
  }

  if (pixelOffset < headersEnd) {
    return Refuse(reason, "its pixels start at byte %u, inside its headers", pixelOffset);
  }
  // Rows are padded to four bytes; the last row's padding may be left out.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // Five 24-bit pixels take 15 bytes, padded to 16, so three rows need 2 * 16 + 15 = 47 bytes.
  const std::uint64_t needed = rowBytes * static_cast<std::uint64_t>(rows - 1) +
                               static_cast<std::uint64_t>(width) * bits / 8;
  // The offset is compared first so that size - pixelOffset cannot wrap.
  if (pixelOffset > size || needed > size - pixelOffset) {
    return Refuse(reason,
                  "truncated: %lld x %lld pixels need %llu bytes from byte %u, the file has %llu",
                  static_cast<long long>(width), static_cast<long long>(rows),
                  static_cast<unsigned long long>(needed), pixelOffset,
                  static_cast<unsigned long long>(size));
  }

  const int columns = static_cast<int>(width);
  const int lines = static_cast<int>(rows);
  // Allocated after the range check, so a small file that claims huge sides is refused before it
  // costs this memory.
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(columns) *
                                  static_cast<std::size_t>(lines));
  for (int y = 0; y < lines; ++y) {
    // Bottom-up files hold the last row first: of 3 lines, output row 0 comes from stored row 2.
    const int stored = topDown ? y : lines - 1 - y;
    const std::uint8_t* row = bytes + pixelOffset + static_cast<std::size_t>(stored) * rowBytes;
    std::uint32_t* out =
        argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
    for (int x = 0; x < columns; ++x) {
      std::uint32_t rgb = 0;
      if (bits == 8) {
        const std::uint32_t index = row[x];
        // A palette can be shorter than 256 entries, so an 8-bit index may point past it; such a
        // picture is refused rather than drawn in the table's zero filler.
        if (index >= paletteSize) {
          return Refuse(reason, "pixel (%d, %d) uses colour %u of a palette of %u", x, y, index,
                        paletteSize);
        }
        rgb = palette[index];
      } else if (bits == 24) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        rgb = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
      } else {
        const std::uint32_t pixel = Read32(row + 4 * static_cast<std::size_t>(x));
        // Moves each channel from where the masks put it to the fixed red, green, blue order and
        // drops the fourth byte.
        rgb = (pixel >> redShift & 0xFFu) << 16 | (pixel >> greenShift & 0xFFu) << 8 |
              (pixel >> blueShift & 0xFFu);
      }
      out[x] = Finish(rgb, colourKeyMagenta);
    }
  }
  // No refusal can follow, so the caller sees either the whole new picture or its old one.
  picture.width = columns;
  picture.height = lines;
  picture.argb = std::move(argb);
  return true;
}

bool ReadBmpFile(const char* path, bool colourKeyMagenta, BmpPicture& picture) {
  char reason[kBmpReasonSize] = "";
  std::vector<std::uint8_t> bytes;
  // A null path fails without a message, as there is no name to print.
  if (path == nullptr) return false;
  // Decoding runs if the read succeeded; whichever step fails has left its reason for the message.
  if (!ReadFileBytes(path, bytes, reason) ||
      !DecodeBmp(bytes.data(), bytes.size(), colourKeyMagenta, picture, reason)) {
    std::fprintf(stderr, "%s: %s\n", path, reason);
    return false;
  }
  return true;
}
