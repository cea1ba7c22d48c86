// sdl/graphics_bmp_sdl_test.cpp -- the platform's BMP reader gives the pixels SDL's loader gives:
// for the game's two pictures as the tools make them, and for every depth a file may have.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics_bmp.h"
#include "render/bmp_writer.h"
#include "support/scratch_dir.h"

namespace {

// The pixels as textures had them when SDL loaded the file: converted to ARGB, the colour
// channels alone, magenta keyed to transparent black. Empty when SDL cannot read the file.
std::vector<std::uint32_t> LoadWithSdl(const std::string& path, bool keyed, int& width,
                                       int& height) {
  std::vector<std::uint32_t> argb;
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  if (loaded == nullptr) return argb;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (converted == nullptr) return argb;
  width = converted->w;
  height = converted->h;
  for (int y = 0; y < converted->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(converted->pixels) + y * converted->pitch);
    for (int x = 0; x < converted->w; ++x) {
      const std::uint32_t rgb = row[x] & 0xFFFFFFu;
      argb.push_back(keyed && rgb == 0xFF00FFu ? 0u : 0xFF000000u | rgb);
    }
  }
  SDL_FreeSurface(converted);
  return argb;
}

void ExpectSameAsSdl(const std::string& path, bool keyed) {
  SCOPED_TRACE(path);
  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> sdl = LoadWithSdl(path, keyed, width, height);
  ASSERT_FALSE(sdl.empty()) << SDL_GetError();
  BmpPicture picture;
  ASSERT_TRUE(ReadBmpFile(path.c_str(), keyed, picture));
  EXPECT_EQ(picture.width, width);
  EXPECT_EQ(picture.height, height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < sdl.size() && i < picture.argb.size(); ++i) {
    differing += sdl[i] != picture.argb[i];
  }
  EXPECT_EQ(picture.argb.size(), sdl.size());
  EXPECT_EQ(differing, 0u);
}

TEST(GraphicsBmpAgainstSdl, TheGamesPicturesLoadAsSdlLoadsThem) {
  const std::string game = QUOLVA_GAME_DIR;
  ExpectSameAsSdl(game + "/mat.bmp", true);
  ExpectSameAsSdl(game + "/matback.bmp", false);
}

TEST(GraphicsBmpAgainstSdl, EveryDepthLoadsAsSdlLoadsIt) {
  ScratchWorkingDir scratch("platform");
  ASSERT_TRUE(scratch.Ok());
  // Odd sides, so that rows carry padding; magenta, colours next to it and a gradient.
  const auto pixel = [](int x, int y) -> std::uint32_t {
    if ((x + y) % 9 == 0) return 0xFF00FF;
    if ((x + y) % 9 == 1) return 0xFF01FF;
    return static_cast<std::uint32_t>(x * 9) << 16 | static_cast<std::uint32_t>(y * 11) << 8 |
           static_cast<std::uint32_t>((x * y) & 0xF0);
  };
  for (int bits : {8, 24, 32}) {
    const std::string path = "depth" + std::to_string(bits) + ".bmp";
    ASSERT_TRUE(bmp_fixture::WriteBmp(path.c_str(), 13, 7, bits, pixel));
    ExpectSameAsSdl(path, true);
    ExpectSameAsSdl(path, false);
  }
}

}  // namespace
