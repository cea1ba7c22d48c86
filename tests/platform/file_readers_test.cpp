// file_readers_test.cpp -- the BMP and wave readers of a device that loads its own files: they
// give what SDL's loaders give on the game's own pictures, and refuse what is not whole.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_wave_file.h"
#include "platform/graphics_bmp_file.h"
#include "platform/sdl/graphics_bmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v, low byte first. Higher bits are dropped by the casts, so callers
// may pass a wider value unmasked.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the four bytes come out little-endian whatever the host's own byte order: 54
// becomes 36 00 00 00 in hex.
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Rgb {
  std::uint8_t r, g, b;
};

// A BMP of width x height pixels, rows as given from the top, stored bottom-up (or top-down).
Bytes MakeBmp(int width, const std::vector<Rgb>& pixels, int bits, bool topDown) {
  // The height follows from the pixel count, so pixels must hold whole rows and width must not be
  // 0. Six pixels at width 3 give two rows.
  const int height = static_cast<int>(pixels.size()) / width;
  const int pixelBytes = bits / 8;
  // Rounds a row up to a multiple of four bytes. Three 24-bit pixels take 9 bytes and become 12;
  // three 32-bit pixels take 12 already and get no padding.
  const int rowBytes = (width * pixelBytes + 3) & ~3;
  Bytes out = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels. kSmall at 24 bits gives 54 + 12 * 2 = 78 bytes.
  Put32(out, 54 + rowBytes * height);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  // A negative height is how a BMP says that its rows are stored top first. The cast keeps the
  // two's complement bits, so -2 is written as FFFFFFFE.
  Put32(out, static_cast<std::uint32_t>(topDown ? -height : height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(rowBytes * height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int i = 0; i < height; ++i) {
    // A bottom-up file begins with the last row of the picture: with height 2, i = 0 takes y = 1.
    const int y = topDown ? i : height - 1 - i;
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
      out.insert(out.end(), {p.b, p.g, p.r});
      if (pixelBytes == 4) out.push_back(0);  // an alpha of 0 that nobody meant
    }
    out.resize(out.size() + static_cast<std::size_t>(rowBytes - width * pixelBytes), 0);
  }
  return out;
}

// Two rows of three. The first pixel is exact magenta and the fifth is one step off in blue, so a
// reader that keys by nearness rather than equality fails.
const std::vector<Rgb> kSmall = {{255, 0, 255}, {10, 20, 30}, {255, 255, 255},
                                 {0, 0, 0},     {255, 0, 254}, {1, 2, 3}};
// kSmall as ARGB with the key on: exact magenta turns into 0 with no alpha, and the rest are
// opaque although the 32-bit files carry 0 in their fourth byte.
const std::vector<std::uint32_t> kSmallKeyed = {0x00000000, 0xFF0A141E, 0xFFFFFFFF,
                                                0xFF000000, 0xFFFF00FE, 0xFF010203};

TEST(BmpFile, ReadsRowsFromTheTopWithTheMagentaKey) {
  struct Case {
    int bits;
    bool topDown;
  };
  for (const Case c : {Case{24, false}, Case{24, true}, Case{32, false}, Case{32, true}}) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.topDown ? " bits, top-down" : " bits, bottom-up"));
    const Bytes file = MakeBmp(3, kSmall, c.bits, c.topDown);
    std::vector<std::uint32_t> argb;
    int width = 0;
    int height = 0;
    char error[128] = "";
    ASSERT_TRUE(ReadBmpFile(file.data(), file.size(), true, argb, width, height, error, sizeof error))
        << error;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(argb, kSmallKeyed);
    // Without the key magenta is a colour like any other.
    ASSERT_TRUE(ReadBmpFile(file.data(), file.size(), false, argb, width, height, error, sizeof error));
    EXPECT_EQ(argb[0], 0xFFFF00FFu);
  }
}

TEST(BmpFile, RefusesWhatIsNotAWholePicture) {
  const Bytes good = MakeBmp(3, kSmall, 24, false);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Overwrites four bytes, little-endian, in a copy, so good stays whole for the other cases.
  // There is no bounds check: at + 3 must lie inside the 78 bytes of good.
  auto with = [&](std::size_t at, std::uint32_t value) {
    Bytes b = good;
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
    b[at + 2] = static_cast<std::uint8_t>(value >> 16);
    b[at + 3] = static_cast<std::uint8_t>(value >> 24);
    return b;
  };
  // The numbers are byte offsets in the file: 10 pixel offset, 14 info header size, 18 width, 22
  // height, 28 bits per pixel, 30 compression. The byte missing from "pixels cut short" is padding
  // of the last stored row, so this reader must insist on that padding too. Height 0x80000000 has
  // no positive counterpart in 32 bits, so it cannot simply be negated.
  const Case cases[] = {
      {"empty", {}},
      {"not a BMP", Bytes(good.size(), 'x')},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
      {"header cut short", Bytes(good.begin(), good.begin() + 30)},
      {"pixel offset past the end", with(10, 0xFFFFFFF0u)},
      {"info header larger than the file", with(14, 0x7FFFFFFFu)},
      {"zero width", with(18, 0)},
      {"height beyond any picture", with(22, 0x7FFFFFFFu)},
      {"most negative height", with(22, 0x80000000u)},
      {"compressed", with(30, 1)},
      {"8-bit palette", [&] { Bytes b = good; b[28] = 8; return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> argb;
    int width = 0;
    int height = 0;
    char error[128] = "";
    // For the empty case data() may be null, so the reader has to judge the size before it touches
    // a byte.
    EXPECT_FALSE(ReadBmpFile(c.bytes.data(), c.bytes.size(), true, argb, width, height, error,
                             sizeof error));
    // The buffer starts as an empty string, so a non-empty one proves that the refusal wrote a
    // reason.
    EXPECT_NE(error[0], '\0');
  }
}

// The browser's device reads the game's pictures with this reader; the native one with SDL's.
TEST(BmpFile, GivesTheGamesPicturesAsSdlDoes) {
  for (const char* name : {"mat.bmp", "matback.bmp"}) {
    for (bool keyed : {true, false}) {
      SCOPED_TRACE(std::string(name) + (keyed ? " keyed" : ""));
      const std::string path = std::string(QUOLVA_TEST_GAME_DIR) + "/" + name;
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      // The extra parentheses around the first iterator keep this from being parsed as the
      // declaration of a function.
      const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::uint32_t> argb;
      int width = 0;
      int height = 0;
      char error[128] = "";
      ASSERT_TRUE(ReadBmpFile(file.data(), file.size(), keyed, argb, width, height, error,
                              sizeof error))
          << error;
      SDL_Surface* sdl = LoadBmpAsArgb(path.c_str(), keyed);
      ASSERT_NE(sdl, nullptr);
      ASSERT_EQ(sdl->w, width);
      ASSERT_EQ(sdl->h, height);
      // Differences are counted and checked once, so a wrong picture gives one failure instead of
      // one for each pixel.
      int differing = 0;
      for (int y = 0; y < height; ++y) {
        // pitch is in bytes and may be larger than width * 4, so the row is located on a byte
        // pointer before the cast to pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(sdl->pixels) + static_cast<std::ptrdiff_t>(y) * sdl->pitch);
        for (int x = 0; x < width; ++x) {
          if (row[x] != argb[static_cast<std::size_t>(y * width + x)]) ++differing;
        }
      }
      SDL_FreeSurface(sdl);
      EXPECT_EQ(differing, 0);
    }
  }
}

// dataBytes is what the data chunk claims and dataPresent what really follows it; unequal values
// make a file that lies about its samples. beforeFormat goes in as it is, so it must bring its own
// chunk header and padding.
Bytes MakeWave(int channels, int bits, const Bytes& beforeFormat, std::uint32_t dataBytes,
               std::size_t dataPresent) {
  const int blockAlign = channels * bits / 8;
  Bytes body = {'W', 'A', 'V', 'E'};
  body.insert(body.end(), beforeFormat.begin(), beforeFormat.end());
  body.insert(body.end(), {'f', 'm', 't', ' '});
  Put32(body, 16);
  Put16(body, 1);
  Put16(body, static_cast<std::uint32_t>(channels));
  Put32(body, 22050);
  Put32(body, static_cast<std::uint32_t>(22050 * blockAlign));
  Put16(body, static_cast<std::uint32_t>(blockAlign));
  Put16(body, static_cast<std::uint32_t>(bits));
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  Put32(body, dataBytes);
  body.resize(body.size() + dataPresent, 0x11);
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF length counts from "WAVE" on and leaves out the eight bytes of "RIFF" and the length
  // itself.
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(WaveFile, FindsTheSamplesPastOtherChunks) {
  // An odd-sized chunk before the format is padded to an even length.
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  struct Case {
    const char* name;
    int channels;
    int bits;
    Bytes before;
    std::uint32_t dataBytes;
    std::uint32_t expectedBytes;  // whole frames only
    // Counted from the start of the file: 12 bytes up to and including "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header make 44. The 12 bytes of the LIST chunk move it to
    // 56.
    std::size_t expectedOffset;
  };
  // Frames are channels * bits / 8 bytes. Nine bytes of 2-byte frames leave 8, and ten bytes of
  // 4-byte frames also leave 8.
  const Case cases[] = {
      {"mono 16-bit", 1, 16, {}, 10, 10, 44},
      {"stereo 8-bit after a LIST chunk", 2, 8, list, 9, 8, 56},
      {"stereo 16-bit with half a frame at the end", 2, 16, {}, 10, 8, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeWave(c.channels, c.bits, c.before, c.dataBytes, c.dataBytes);
    WaveFileSound sound;
    char error[128] = "";
    ASSERT_TRUE(ReadWaveFile(file.data(), file.size(), sound, error, sizeof error)) << error;
    EXPECT_EQ(sound.format.channels, c.channels);
    EXPECT_EQ(sound.format.bitsPerSample, c.bits);
    EXPECT_EQ(sound.format.samplesPerSec, 22050u);
    EXPECT_EQ(sound.dataOffset, c.expectedOffset);
    EXPECT_EQ(sound.dataBytes, c.expectedBytes);
  }
}

TEST(WaveFile, RefusesWhatIsNotWholePcm) {
  const Bytes good = MakeWave(1, 16, {}, 10, 10);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  auto with16 = [&](std::size_t at, std::uint16_t value) {
    Bytes b = good;
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return b;
  };
  // Offsets in the plain 44-byte header: 20 format tag, 22 channels, 32 frame size, 34 bits per
  // sample. The data chunk begins at 36, so cutting there leaves a complete format chunk and no
  // samples.
  const Case cases[] = {
      {"empty", {}},
      {"not RIFF", with16(0, 0x5858)},
      {"samples claim more than the file has", MakeWave(1, 16, {}, 100, 10)},
      {"a chunk length past the end", MakeWave(1, 16, {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F}, 10, 10)},
      {"not PCM", with16(20, 3)},
      {"three channels", with16(22, 3)},
      {"24-bit", with16(34, 24)},
      {"frame size wrong", with16(32, 7)},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
      {"no format chunk", [] {
         // The RIFF length of 12 covers "WAVE" and an empty data chunk, so the lengths add up and
         // what is absent is the format.
         Bytes b = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFileSound sound;
    char error[128] = "";
    EXPECT_FALSE(ReadWaveFile(c.bytes.data(), c.bytes.size(), sound, error, sizeof error));
    EXPECT_NE(error[0], '\0');
  }
}

}  // namespace
