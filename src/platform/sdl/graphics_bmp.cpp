// sdl/graphics_bmp.cpp -- BMP loading with the sprite sheet's 1-bit alpha from its magenta key.
#include "platform/sdl/graphics_bmp.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

}  // namespace

SDL_Surface* LoadBmpAsArgb(const char* path, bool colourKeyMagenta) {
  SDL_Surface* loaded = SDL_LoadBMP(path);
  if (loaded == nullptr) {
    return nullptr;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) {
    return nullptr;
  }
  // Only the colour channels of the file count: 32-bit BMPs often carry an alpha byte of 0
  // that paint programs never meant as transparency.
  auto* row = static_cast<std::uint8_t*>(argb->pixels);
  for (int y = 0; y < argb->h; ++y, row += argb->pitch) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(row);
    for (int x = 0; x < argb->w; ++x) {
      const std::uint32_t rgb = pixel[x] & kRgbMask;
      pixel[x] = (colourKeyMagenta && rgb == kMagenta) ? 0u : (rgb | kOpaque);
    }
  }
  return argb;
}
