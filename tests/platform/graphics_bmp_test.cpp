// graphics_bmp_test.cpp -- the BMP reader: every depth, header and row order the game's pictures
// may come in, the colour key, and damaged files refused with their reasons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics_bmp.h"
#include "support/scratch_dir.h"

namespace {

// Five pixels make rows of 5 bytes at 8 bits and 15 at 24 bits, neither a multiple of four, so the
// reader has to skip padding at both depths.
constexpr int kWidth = 5;
constexpr int kHeight = 3;
// Top row first; magenta twice, and a colour one step off it.
constexpr std::uint32_t kPixels[kHeight][kWidth] = {
    {0xFF0000, 0x00C000, 0x0000FF, 0xFF00FF, 0xFE00FF},
    {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0},
    {0x000000, 0xFFFFFF, 0xFF00FF, 0x123456, 0x654321},
};
constexpr std::uint32_t kMagenta = 0xFF00FF;

// How a test file is laid out.
struct Layout {
  // 12 selects the short header with 16-bit sides; MakeBmp ignores topDown and masks in what it
  // writes to that header. Other values must be at least 40, and above 40 the mask fields need 52.
  std::uint32_t headerSize = 40;
  int bits = 24;
  bool topDown = false;
  // 32 bits: colour masks instead of the standard blue, green, red, unused layout. Red in the low
  // byte, as some writers order them.
  bool masks = false;
  // False leaves out the padding after the last stored row. At 24 bits the pixels then take 16 +
  // 16 + 15 = 47 bytes instead of 48, and 47 is also the length the truncation reasons ask for.
  bool padLastRow = true;
  std::uint8_t alphaByte = 0;  // the fourth byte of a 32-bit pixel
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites two bytes in place and never grows the vector, so at + 1 must already be inside it.
// Damage functions that also shorten the file have to patch first or stay within what is left.
void Patch16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Patch32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  Patch16(bytes, at, v & 0xFFFF);
  Patch16(bytes, at + 2, v >> 16);
}

// kPixels as a BMP file of the given layout.
std::vector<std::uint8_t> MakeBmp(const Layout& layout) {
  const bool core = layout.headerSize == 12;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> pixels;
  // Bits to bytes, rounded up to a multiple of four: at 24 bits 5 * 24 / 8 = 15 becomes 16, at 8
  // bits 5 becomes 8, and at 32 bits 20 stays 20.
  const int rowBytes = (kWidth * layout.bits / 8 + 3) & ~3;
  for (int i = 0; i < kHeight; ++i) {
    const int y = layout.topDown ? i : kHeight - 1 - i;
    const std::size_t rowStart = pixels.size();
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t rgb = kPixels[y][x];
      const auto r = static_cast<std::uint8_t>(rgb >> 16);
      const auto g = static_cast<std::uint8_t>(rgb >> 8);
      const auto b = static_cast<std::uint8_t>(rgb);
      if (layout.bits == 8) {
        // A colour gets its index when it is first met in stored order. In a bottom-up file the
        // bottom row takes 0 to 4 and the middle row 5 to 9, so the top left pixel gets 10, the
        // number that the "colour beyond the palette" reason names. Magenta comes twice but is
        // entered once, which makes 14 colours.
        std::size_t index = 0;
        while (index < palette.size() && palette[index] != rgb) ++index;
        if (index == palette.size()) palette.push_back(rgb);
        pixels.push_back(static_cast<std::uint8_t>(index));
      } else if (layout.bits == 24) {
        pixels.insert(pixels.end(), {b, g, r});
      } else if (layout.masks) {
        pixels.insert(pixels.end(), {r, g, b, layout.alphaByte});
      } else {
        pixels.insert(pixels.end(), {b, g, r, layout.alphaByte});
      }
    }
    if (layout.padLastRow || i < kHeight - 1) pixels.resize(rowStart + rowBytes, 0);
  }
  // A 40-byte header has no mask fields, so the masks follow it as 12 extra bytes and the pixels
  // move from 54 to 66. Longer headers hold them inside, at the same place in the file.
  const bool masksAfterHeader = layout.masks && layout.headerSize == 40;
  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size() * (core ? 3 : 4));
  // The pixels start after the headers, loose masks and palette. The 8-bit picture has 14 colours:
  // 14 + 40 + 14 * 4 = 110, or 14 + 12 + 14 * 3 = 68 with the short header.
  const std::uint32_t offset = 14 + layout.headerSize + (masksAfterHeader ? 12 : 0) + paletteBytes;
  std::vector<std::uint8_t> file = {'B', 'M'};
  Put32(file, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  Put32(file, layout.headerSize);
  if (core) {
    Put16(file, kWidth);
    Put16(file, kHeight);
    Put16(file, 1);
    Put16(file, static_cast<std::uint32_t>(layout.bits));
  } else {
    Put32(file, kWidth);
    Put32(file, static_cast<std::uint32_t>(layout.topDown ? -kHeight : kHeight));
    Put16(file, 1);
    Put16(file, static_cast<std::uint32_t>(layout.bits));
    // Compression 3 announces colour masks and 0 plain pixels. Without the 3 a reader would take
    // the red in the low byte for blue.
    Put32(file, layout.masks ? 3 : 0);
    Put32(file, static_cast<std::uint32_t>(pixels.size()));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, static_cast<std::uint32_t>(palette.size()));
    Put32(file, 0);
    // The rest of a longer header: masks first, then what the reader never looks at.
    std::size_t written = 40;
    // Longer headers have the mask fields even when no masks are used; they are then written as
    // zeros, and the compression of 0 says not to use them.
    if (layout.headerSize > 40 || masksAfterHeader) {
      for (std::uint32_t mask : {0x000000FFu, 0x0000FF00u, 0x00FF0000u})
        Put32(file, layout.masks ? mask : 0);
      written += 12;
    }
    // Fills the header up to its declared size, so that what follows begins where offset says. A
    // 124-byte header has 52 bytes written by now and gets 72 zeros.
    if (!masksAfterHeader) {
      while (written < layout.headerSize) {
        file.push_back(0);
        ++written;
      }
    }
  }
  // Palette entries are stored blue, green, red, which is the low byte first of 0xRRGGBB. The
  // short header's entries end there; the others have a fourth byte.
  for (std::uint32_t rgb : palette) {
    file.insert(file.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                             static_cast<std::uint8_t>(rgb >> 16)});
    if (!core) file.push_back(0);
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// The picture from the top row down, as the decoder must return it for any layout. With the key
// on, 0xFF00FF becomes 0 while its neighbour 0xFE00FF stays opaque as 0xFFFE00FF.
std::vector<std::uint32_t> Expected(bool keyed) {
  std::vector<std::uint32_t> argb;
  for (const auto& row : kPixels) {
    for (std::uint32_t rgb : row) argb.push_back(keyed && rgb == kMagenta ? 0u : 0xFF000000u | rgb);
  }
  return argb;
}

struct GoodCase {
  const char* name;
  Layout layout;
};

TEST(GraphicsBmp, EveryDepthHeaderAndRowOrderGivesTheSamePicture) {
  const GoodCase cases[] = {
      {"8-bit", {.bits = 8}},
      {"8-bit top-down", {.bits = 8, .topDown = true}},
      {"8-bit, 12-byte header with 3-byte palette", {.headerSize = 12, .bits = 8}},
      {"24-bit as the tools write it", {}},
      {"24-bit top-down", {.topDown = true}},
      {"24-bit, last row unpadded", {.padLastRow = false}},
      {"24-bit, 124-byte header", {.headerSize = 124}},
      {"32-bit with alpha byte 0", {.bits = 32}},
      {"32-bit with alpha byte 255", {.bits = 32, .alphaByte = 255}},
      {"32-bit, masks after a 40-byte header", {.bits = 32, .masks = true}},
      {"32-bit, masks in a 108-byte header, top-down",
       {.headerSize = 108, .bits = 32, .topDown = true, .masks = true}},
      {"32-bit, masks in a 56-byte header", {.headerSize = 56, .bits = 32, .masks = true}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = MakeBmp(c.layout);
    // Both key settings decode the same bytes into a fresh picture, so nothing left from the first
    // pass can make the second succeed.
    for (bool keyed : {false, true}) {
      BmpPicture picture;
      char reason[kBmpReasonSize] = "";
      ASSERT_TRUE(DecodeBmp(file.data(), file.size(), keyed, picture, reason)) << reason;
      EXPECT_EQ(picture.width, kWidth);
      EXPECT_EQ(picture.height, kHeight);
      EXPECT_EQ(picture.argb, Expected(keyed)) << "keyed " << keyed;
    }
  }
}

// One kind of damage: MakeBmp builds a sound file from layout, damage spoils it, and DecodeBmp
// must then give exactly the text in reason. Rewording a message in the decoder means changing it
// here too.
struct DamagedCase {
  const char* name;
  Layout layout;
  // A plain function pointer, so the lambdas in the table can capture nothing; what they need has
  // to be a constant.
  void (*damage)(std::vector<std::uint8_t>& bytes);
  const char* reason;
};

// Offsets of the header fields in a file with a 40-byte header.
constexpr std::size_t kPixelOffsetAt = 10;
// The info header starts right after the 14-byte file header, so a field's place in the file is 14
// plus its place in that header: width is at 14 + 4 = 18.
constexpr std::size_t kHeaderSizeAt = 14;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kPlanesAt = 26;
constexpr std::size_t kBitsAt = 28;
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kColoursUsedAt = 46;
constexpr std::size_t kMasksAt = 54;

// With the default layout the file is 54 + 3 * 16 = 102 bytes long, the size several reasons
// quote. Where damage would break more than one rule, the expected text also fixes which check
// comes first: a width of 1000000 is refused for its size, not for the pixels the file lacks.
const DamagedCase kDamaged[] = {
    {"empty", {}, [](auto& b) { b.clear(); }, "too short for a BMP (0 bytes)"},
    {"file header only", {}, [](auto& b) { b.resize(14); }, "too short for a BMP (14 bytes)"},
    {"wrong magic",
     {},
     [](auto& b) { b[0] = 'P', b[1] = 'K'; },
     "not a BMP file: it starts with 50 4B, not \"BM\""},
    {"unknown header",
     {},
     [](auto& b) { Patch32(b, kHeaderSizeAt, 64); },
     "unknown BMP header of 64 bytes"},
    {"cut in the header",
     {},
     [](auto& b) { b.resize(30); },
     "truncated in its 40-byte header (the file has 30 bytes)"},
    {"two planes", {}, [](auto& b) { Patch16(b, kPlanesAt, 2); }, "2 colour planes (a BMP has 1)"},
    {"zero width", {}, [](auto& b) { Patch32(b, kWidthAt, 0); }, "width 0 is not positive"},
    {"negative width",
     {},
     [](auto& b) { Patch32(b, kWidthAt, static_cast<std::uint32_t>(-5)); },
     "width -5 is not positive"},
    {"zero height", {}, [](auto& b) { Patch32(b, kHeightAt, 0); }, "height is 0"},
    {"absurd width",
     {},
     [](auto& b) { Patch32(b, kWidthAt, 1000000); },
     "1000000 x 3 pixels: larger than 16384 on a side"},
    {"height of -2^31, whose magnitude overflows 32 bits",
     {},
     [](auto& b) { Patch32(b, kHeightAt, 0x80000000u); },
     "5 x 2147483648 pixels: larger than 16384 on a side"},
    {"width times height beyond 32 bits",
     {},
     [](auto& b) {
       // Both sides are positive as signed 32-bit numbers, but their product needs 62 bits. The
       // limit on a side has to refuse them before a size worked out in 32 bits could wrap.
       Patch32(b, kWidthAt, 0x7FFFFFFF);
       Patch32(b, kHeightAt, 0x7FFFFFFF);
     },
     "2147483647 x 2147483647 pixels: larger than 16384 on a side"},
    {"largest sides in a small file",
     {},
     [](auto& b) {
       // Exactly at the limit, so the sides pass and the file length must decide: 16384 * 3 =
       // 49152 bytes a row, times 16384 rows, is 805306368. The negative height means top-down,
       // and the reason gives its magnitude.
       Patch32(b, kWidthAt, 16384);
       Patch32(b, kHeightAt, static_cast<std::uint32_t>(-16384));
     },
     "truncated: 16384 x 16384 pixels need 805306368 bytes from byte 54, the file has 102"},
    {"16-bit pixels",
     {},
     [](auto& b) { Patch16(b, kBitsAt, 16); },
     "16-bit pixels are not supported (8, 24 and 32 are)"},
    {"1-bit pixels",
     {},
     [](auto& b) { Patch16(b, kBitsAt, 1); },
     "1-bit pixels are not supported (8, 24 and 32 are)"},
    {"run-length compressed",
     {.bits = 8},
     [](auto& b) { Patch32(b, kCompressionAt, 1); },
     "run-length compressed pixels (compression 1) are not supported"},
    {"JPEG inside",
     {},
     [](auto& b) { Patch32(b, kCompressionAt, 4); },
     "compression 4 is not supported (only uncompressed pixels are)"},
    {"masks on 24-bit pixels",
     {},
     [](auto& b) { Patch32(b, kCompressionAt, 3); },
     "colour masks on 24-bit pixels are not supported"},
    {"cut in the masks",
     {.bits = 32, .masks = true},
     [](auto& b) { b.resize(60); },
     "truncated in its colour masks"},
    {"masks of 5 bits a channel",
     {.bits = 32, .masks = true},
     [](auto& b) {
       // Red, green and blue masks of five bits each, in the order the file stores them. They are
       // well formed but narrower than the whole bytes the decoder takes.
       Patch32(b, kMasksAt, 0x7C00);
       Patch32(b, kMasksAt + 4, 0x03E0);
       Patch32(b, kMasksAt + 8, 0x001F);
     },
     "colour masks 00007C00 000003E0 0000001F are not 8 bits a channel"},
    {"palette of 300 colours",
     {.bits = 8},
     [](auto& b) { Patch32(b, kColoursUsedAt, 300); },
     "a palette of 300 colours (at most 256)"},
    {"cut in the palette",
     {.bits = 8},
     [](auto& b) {
       // 200 colours of four bytes would run from byte 54 to byte 854, well past the 200 bytes the
       // file is resized to. The count is below 256, so the limit on colours does not catch it
       // first.
       Patch32(b, kColoursUsedAt, 200);
       b.resize(200);
     },
     "truncated in its palette of 200 colours"},
    {"colour beyond the palette",
     {.bits = 8},
     [](auto& b) { Patch32(b, kColoursUsedAt, 2); },
     "pixel (0, 0) uses colour 10 of a palette of 2"},
    {"pixels starting inside the headers",
     {},
     [](auto& b) { Patch32(b, kPixelOffsetAt, 20); },
     "its pixels start at byte 20, inside its headers"},
    {"pixels starting past the end",
     {},
     [](auto& b) { Patch32(b, kPixelOffsetAt, 1000); },
     "truncated: 5 x 3 pixels need 47 bytes from byte 1000, the file has 102"},
    {"pixels cut short",
     {},
     [](auto& b) { b.resize(80); },
     "truncated: 5 x 3 pixels need 47 bytes from byte 54, the file has 80"},
};

TEST(GraphicsBmp, DamagedFilesAreRefusedWithTheirReason) {
  for (const DamagedCase& c : kDamaged) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    c.damage(file);
    BmpPicture picture;
    // A marker no test file has as its width. If it is still 7 afterwards, the decoder did not
    // write the width before it had accepted the file.
    picture.width = 7;
    char reason[kBmpReasonSize] = "";
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), true, picture, reason));
    EXPECT_EQ(std::string(reason), c.reason);
    EXPECT_EQ(picture.width, 7) << "a refused file changed the picture";
    EXPECT_TRUE(picture.argb.empty());
  }
}

// The size the file header claims, and the image size in the info header, are never trusted:
// the pixels are found by their offset and bounded by the bytes there are.
TEST(GraphicsBmp, SizesClaimedByTheHeadersAreIgnored) {
  std::vector<std::uint8_t> file = MakeBmp({});
  // Offset 2 holds the file size and offset 34 the image size. One now claims far more than the
  // 102 bytes there are, the other 7 instead of 48, less than a single row.
  Patch32(file, 2, 0xFFFFFFFFu);
  Patch32(file, 34, 7);
  BmpPicture picture;
  char reason[kBmpReasonSize] = "";
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), false, picture, reason)) << reason;
  EXPECT_EQ(picture.argb, Expected(false));
}

TEST(GraphicsBmp, ReadsFilesAndRefusesMissingOnes) {
  // Changes the working directory for the length of the test, so it must come before the files are
  // opened by their bare names.
  ScratchWorkingDir scratch("platform");
  ASSERT_TRUE(scratch.Ok());
  const std::vector<std::uint8_t> bytes = MakeBmp({.bits = 8});
  std::FILE* file = std::fopen("picture.bmp", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Closing flushes the buffered bytes; without it ReadBmpFile could find the file still empty or
  // cut short.
  ASSERT_EQ(std::fclose(file), 0);
  BmpPicture picture;
  ASSERT_TRUE(ReadBmpFile("picture.bmp", true, picture));
  EXPECT_EQ(picture.argb, Expected(true));
  BmpPicture missing;
  EXPECT_FALSE(ReadBmpFile("missing.bmp", true, missing));
  EXPECT_TRUE(missing.argb.empty());
}

}  // namespace
