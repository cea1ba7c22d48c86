// graphics_device_test.cpp -- the pixel rule of the drawing device: key, blending, order, states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "bmp_writer.h"
#include "game/quad.h"
#include "pixel_check.h"
#include "support/scratch_dir.h"
#include "test_device.h"

namespace {

using pixel_check::Blend;
using pixel_check::Hex;
using pixel_check::Near;
using pixel_check::RgbAt;

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00C000;
constexpr std::uint32_t kBlue = 0x0000FF;

// The same blend states the game sets once the device exists.
void SetGameStates(GraphicsDevice& device) {
  device.SetRenderState(RenderState::AlphaOp, kTexOpModulate);
  device.SetRenderState(RenderState::ColorArg1, kTexArgTexture);
  device.SetRenderState(RenderState::ColorArg2, kTexArgDiffuse);
  device.SetRenderState(RenderState::AlphaBlendEnable, 1);
  device.SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  device.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
}

SpriteQuad Quad(int alpha, float left, float top, float right, float bottom) {
  SpriteQuad quad;
  SetupQuad(quad, alpha, left, top, right, bottom, 0.0f, 0.0f, 64.0f, 64.0f);
  return quad;
}

class GraphicsDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    device_.reset(test_device::Create());
    ASSERT_NE(device_, nullptr) << test_device::Name();
    SetGameStates(*device_);
  }
  void TearDown() override {
    textures_.clear();
    device_.reset();
  }

  // A texture of one colour, or of the colour function given, from a BMP of that depth.
  Texture* Load(int width, int height, int bits, const bmp_fixture::PixelFn& pixel, bool keyed) {
    if (!bmp_fixture::WriteBmp("fixture.bmp", width, height, bits, pixel)) {
      return nullptr;
    }
    textures_.emplace_back(device_->LoadTexture("fixture.bmp", keyed));
    return textures_.back().get();
  }
  Texture* Solid(std::uint32_t rgb, bool keyed = true) {
    return Load(
        4, 4, 24, [rgb](int, int) { return rgb; }, keyed);
  }

  void Draw(Texture* texture, const SpriteQuad& quad) {
    device_->SetTexture(texture);
    device_->DrawQuad(quad.vertices);
  }

  ScratchWorkingDir scratch_{"render"};
  std::unique_ptr<GraphicsDevice> device_;
  std::vector<std::unique_ptr<Texture>> textures_;
};

// Left half magenta, right half a colour one step off magenta, for every depth a file may have.
TEST_F(GraphicsDeviceTest, MagentaIsInvisibleAndEveryOtherColourOpaqueInEveryBmpDepth) {
  for (int bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    Texture* sheet = Load(
        8, 8, bits, [](int x, int) { return x < 4 ? kMagenta : 0xFE00FFu; }, true);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Width(), 8);
    EXPECT_EQ(sheet->Height(), 8);
    for (int alpha : {255, 150}) {
      device_->Clear(0xFF000000u | kBlue);
      Draw(sheet, Quad(alpha, 0.0f, 0.0f, 64.0f, 64.0f));
      EXPECT_EQ(RgbAt(*device_, 10, 10), kBlue) << "alpha " << alpha;
      const std::uint32_t expected = Blend(0xFE00FF, kBlue, alpha);
      const std::uint32_t seen = RgbAt(*device_, 50, 10);
      EXPECT_TRUE(Near(seen, expected)) << "alpha " << alpha << ": " << Hex(seen);
    }
  }
}

TEST_F(GraphicsDeviceTest, UnkeyedImageKeepsItsMagenta) {
  Texture* back = Solid(kMagenta, false);
  ASSERT_NE(back, nullptr);
  device_->Clear(0xFF000000u | kBlue);
  Draw(back, Quad(255, 0.0f, 0.0f, 32.0f, 32.0f));
  EXPECT_EQ(RgbAt(*device_, 16, 16), kMagenta);
}

TEST_F(GraphicsDeviceTest, VertexAlphaBlendsOverWhatWasDrawnBefore) {
  Texture* red = Solid(kRed);
  Texture* green = Solid(kGreen);
  device_->Clear(0xFF000000u);
  Draw(red, Quad(255, 0.0f, 0.0f, 100.0f, 100.0f));
  Draw(green, Quad(150, 50.0f, 0.0f, 150.0f, 100.0f));
  EXPECT_EQ(RgbAt(*device_, 25, 50), kRed);
  const std::uint32_t over = RgbAt(*device_, 75, 50);
  EXPECT_TRUE(Near(over, Blend(kGreen, kRed, 150))) << Hex(over);
  const std::uint32_t alone = RgbAt(*device_, 125, 50);
  EXPECT_TRUE(Near(alone, Blend(kGreen, 0, 150))) << Hex(alone);
}

TEST_F(GraphicsDeviceTest, LaterQuadCoversEarlierWhateverTheTexture) {
  Texture* red = Solid(kRed);
  Texture* green = Solid(kGreen);
  device_->Clear(0xFF000000u);
  Draw(green, Quad(255, 10.0f, 10.0f, 40.0f, 40.0f));
  Draw(red, Quad(255, 20.0f, 20.0f, 50.0f, 50.0f));
  Draw(green, Quad(255, 30.0f, 30.0f, 60.0f, 60.0f));
  EXPECT_EQ(RgbAt(*device_, 15, 15), kGreen);
  EXPECT_EQ(RgbAt(*device_, 25, 25), kRed);
  EXPECT_EQ(RgbAt(*device_, 35, 35), kGreen);
  EXPECT_EQ(RgbAt(*device_, 55, 55), kGreen);
}

TEST_F(GraphicsDeviceTest, QuadWithoutTextureDrawsNothing) {
  device_->Clear(0xFF000000u | kBlue);
  Draw(nullptr, Quad(255, 0.0f, 0.0f, 1024.0f, 768.0f));
  device_->EndScene();
  EXPECT_EQ(RgbAt(*device_, 512, 384), kBlue);
}

TEST_F(GraphicsDeviceTest, TextureCoordinatesSpanTheImageAtItsOwnSize) {
  // 3 x 2 texels, not powers of two: each must land on its own third and half of the quad.
  const std::uint32_t colours[2][3] = {{kRed, kGreen, kBlue}, {0x808080, 0x102030, 0xF0E0D0}};
  Texture* image = Load(
      3, 2, 24, [&](int x, int y) { return colours[y][x]; }, false);
  ASSERT_NE(image, nullptr);
  device_->Clear(0xFF000000u);
  Draw(image, Quad(255, 0.0f, 0.0f, 300.0f, 200.0f));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(RgbAt(*device_, x * 100 + 50, y * 100 + 50), colours[y][x]) << x << "," << y;
    }
  }
}

TEST_F(GraphicsDeviceTest, ResetTurnsBlendingOffUntilTheStatesAreSetAgain) {
  Texture* green = Solid(kGreen);
  ASSERT_TRUE(device_->Reset());
  device_->Clear(0xFF000000u | kRed);
  Draw(green, Quad(150, 0.0f, 0.0f, 64.0f, 64.0f));
  EXPECT_EQ(RgbAt(*device_, 32, 32), kGreen);
  SetGameStates(*device_);
  device_->Clear(0xFF000000u | kRed);
  Draw(green, Quad(150, 0.0f, 0.0f, 64.0f, 64.0f));
  EXPECT_TRUE(Near(RgbAt(*device_, 32, 32), Blend(kGreen, kRed, 150)));
}

// As with Direct3D 9's video memory, a picture kept in a target texture does not outlive a
// reset: the device refuses the reset, changing nothing, until the texture is released, and one
// made after it starts blank.
TEST_F(GraphicsDeviceTest, ResetIsRefusedWhileATargetTextureIsHeld) {
  Texture* green = Solid(kGreen);
  std::unique_ptr<Texture> target(device_->CreateTargetTexture(64, 64));
  ASSERT_NE(target, nullptr);
  device_->SetRenderTarget(target.get());
  Draw(green, Quad(255, 0.0f, 0.0f, 64.0f, 64.0f));
  device_->SetRenderTarget(nullptr);

  EXPECT_FALSE(device_->Reset());
  // Still drawing into the frame, blending still on.
  device_->Clear(0xFF000000u | kRed);
  Draw(green, Quad(150, 0.0f, 0.0f, 64.0f, 64.0f));
  EXPECT_TRUE(Near(RgbAt(*device_, 32, 32), Blend(kGreen, kRed, 150)));

  target.reset();
  EXPECT_TRUE(device_->Reset());
  target.reset(device_->CreateTargetTexture(64, 64));
  ASSERT_NE(target, nullptr);
  device_->Clear(0xFF000000u | kRed);
  SetGameStates(*device_);
  Draw(target.get(), Quad(255, 0.0f, 0.0f, 64.0f, 64.0f));
  EXPECT_EQ(RgbAt(*device_, 32, 32), kRed) << "a new target shows an old picture";
  EXPECT_FALSE(device_->Reset());
  target.reset();
  EXPECT_TRUE(device_->Reset());
}

TEST_F(GraphicsDeviceTest, UnreadableFilesGiveNoTexture) {
  EXPECT_EQ(device_->LoadTexture("missing.bmp", true), nullptr);
  std::FILE* f = std::fopen("garbage.bmp", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("BM this is not a bitmap", f);
  std::fclose(f);
  EXPECT_EQ(device_->LoadTexture("garbage.bmp", false), nullptr);
}

TEST_F(GraphicsDeviceTest, ReadPixelsRefusesRectanglesOutsideTheTarget) {
  std::uint32_t pixel = 0;
  EXPECT_TRUE(device_->ReadPixels(1023, 767, 1, 1, &pixel));
  EXPECT_FALSE(device_->ReadPixels(1024, 0, 1, 1, &pixel));
  EXPECT_FALSE(device_->ReadPixels(-1, 0, 1, 1, &pixel));
  EXPECT_FALSE(device_->ReadPixels(1000, 0, 30, 1, &pixel));
  EXPECT_FALSE(device_->ReadPixels(0, 0, 0, 1, &pixel));
}

// Runs of quads sharing a texture go to SDL together; the picture must not notice. The scene mixes
// textures, alphas, overlaps, a keyed sheet and a quad sampling part of a texture.
TEST_F(GraphicsDeviceTest, BatchedQuadsDrawTheSamePictureAsOneCallPerQuad) {
  Texture* sheet = Load(
      64, 64, 24,
      [](int x, int y) {
        return (x + y) % 5 == 0 ? kMagenta : (x * 4u) << 16 | (y * 4u) << 8 | 0x40u;
      },
      true);
  Texture* back = Load(
      16, 12, 24, [](int x, int y) { return (x * 16u) << 8 | (y * 20u); }, false);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(back, nullptr);
  std::vector<std::uint32_t> frames[2];
  for (int pass = 0; pass < 2; ++pass) {
    test_device::SetBatching(device_.get(), pass == 0);
    device_->Clear(0xFF808080u);
    device_->BeginScene();
    Draw(back, Quad(255, 0.0f, 0.0f, 1024.0f, 768.0f));
    for (int i = 0; i < 1500; ++i) {
      const float x = static_cast<float>((i * 37) % 1000);
      const float y = static_cast<float>((i * 53) % 740);
      const int alpha = i % 3 == 0 ? 150 : (i % 3 == 1 ? 255 : 50);
      SpriteQuad quad;
      const float cell = static_cast<float>((i % 15) * 4);
      SetupQuad(quad, alpha, x, y, x + 32.0f, y + 32.0f, cell, cell, cell + 4.0f, cell + 4.0f);
      Draw(i % 200 == 7 ? back : sheet, quad);
    }
    device_->EndScene();
    frames[pass].resize(1024 * 768);
    ASSERT_TRUE(device_->ReadPixels(0, 0, 1024, 768, frames[pass].data()));
  }
  int differing = 0;
  for (std::size_t i = 0; i < frames[0].size(); ++i) {
    differing += frames[0][i] != frames[1][i];
  }
  EXPECT_EQ(differing, 0);
}

// The F1 restart releases the textures before the frame's EndScene: what was drawn stays drawn.
TEST_F(GraphicsDeviceTest, QuadsDrawnBeforeTheirTextureIsReleasedStillShow) {
  Texture* red = Solid(kRed);
  Texture* green = Solid(kGreen);
  device_->Clear(0xFF000000u | kBlue);
  Draw(red, Quad(255, 0.0f, 0.0f, 32.0f, 32.0f));
  Draw(green, Quad(150, 40.0f, 0.0f, 72.0f, 32.0f));
  textures_.clear();
  device_->DrawQuad(Quad(255, 100.0f, 0.0f, 132.0f, 32.0f).vertices);
  device_->EndScene();
  EXPECT_EQ(RgbAt(*device_, 16, 16), kRed);
  EXPECT_TRUE(Near(RgbAt(*device_, 56, 16), Blend(kGreen, kBlue, 150)));
  EXPECT_EQ(RgbAt(*device_, 116, 16), kBlue);
}

// A quad of a 16 x 16 texel image: its screen rectangle and the texel rectangle it shows (right
// before left for a mirror image).
struct PlacedQuad {
  const char* name;
  float left, top, right, bottom;
  float texLeft, texTop, texRight, texBottom;
};

constexpr int kTexels = 16;

std::uint32_t TexelColour(int x, int y) {
  return static_cast<std::uint32_t>(x * 16 + 8) << 16 | static_cast<std::uint32_t>(y * 16 + 8) << 8 |
         0x40u;
}

// Along one axis, where a pixel centre falls in texels; whether it lies on a texel boundary,
// where renderers round either way.
struct Sample {
  double texel;
  bool onBoundary;
};

Sample SampleAt(double centre, double edge0, double edge1, double tex0, double tex1) {
  const double texel = tex0 + (centre - edge0) * (tex1 - tex0) / (edge1 - edge0);
  return {texel, std::abs(texel - std::round(texel)) < 1e-3};
}

// Fractional places as a moving quad and the server number's pop leave them, partly off the
// screen, scaled both ways, part of the image, mirrored. The quads the game draws are upright
// and never mirrored.
const PlacedQuad kPlacedQuads[] = {
    {"whole pixels", 10.0f, 10.0f, 26.0f, 26.0f, 0, 0, 16, 16},
    {"a quarter past", 100.25f, 10.25f, 116.25f, 26.25f, 0, 0, 16, 16},
    {"half past: edges on pixel centres", 200.5f, 10.5f, 216.5f, 26.5f, 0, 0, 16, 16},
    {"three quarters past", 300.75f, 10.75f, 316.75f, 26.75f, 0, 0, 16, 16},
    {"a quarter across, three down", 400.25f, 10.75f, 416.25f, 26.75f, 0, 0, 16, 16},
    {"off the top-left corner", -5.25f, -3.75f, 10.75f, 12.25f, 0, 0, 16, 16},
    {"off the bottom-right corner", 1015.5f, 760.25f, 1031.5f, 776.25f, 0, 0, 16, 16},
    {"part of the image", 500.75f, 10.25f, 508.75f, 18.25f, 4, 8, 12, 16},
    {"shrunk back from a pop", 519.7655f, 29.7655f, 536.2345f, 46.2345f, 0, 0, 16, 16},
    {"enlarged 4.5 times", 100.3f, 100.6f, 172.3f, 172.6f, 0, 0, 16, 16},
    {"shrunk to 0.6", 300.25f, 100.25f, 309.85f, 109.85f, 0, 0, 16, 16},
    {"wide and flat", 600.4f, 100.2f, 650.9f, 108.7f, 0, 0, 16, 16},
    {"mirrored across", 700.25f, 100.75f, 716.25f, 116.75f, 16, 0, 0, 16},
};

// Direct3D's rule, which OpenGL shares: a pixel is lit when its centre lies inside the quad,
// left and top edges inclusive, and shows the texel under that centre. Every device the game
// may draw with must give exactly these pixels.
TEST_F(GraphicsDeviceTest, FractionalQuadsLightThePixelsAndTexelsTheirCentresPick) {
  Texture* image = Load(kTexels, kTexels, 24, TexelColour, false);
  ASSERT_NE(image, nullptr);
  constexpr std::uint32_t kBackground = 0x000000;
  for (const PlacedQuad& q : kPlacedQuads) {
    SCOPED_TRACE(q.name);
    SpriteQuad quad;
    SetupQuad(quad, 255, q.left, q.top, q.right, q.bottom, 0, 0, 0, 0);
    const float us[4] = {q.texLeft, q.texRight, q.texRight, q.texLeft};
    const float vs[4] = {q.texTop, q.texTop, q.texBottom, q.texBottom};
    for (int i = 0; i < 4; ++i) {
      quad.vertices[i].u = us[i] / kTexels;
      quad.vertices[i].v = vs[i] / kTexels;
    }
    device_->Clear(0xFF000000u | kBackground);
    Draw(image, quad);
    device_->EndScene();
    // The quad's box and two pixels round it, inside the screen.
    const int x0 = std::max(0, static_cast<int>(std::floor(q.left)) - 2);
    const int y0 = std::max(0, static_cast<int>(std::floor(q.top)) - 2);
    const int x1 = std::min(1024, static_cast<int>(std::ceil(q.right)) + 2);
    const int y1 = std::min(768, static_cast<int>(std::ceil(q.bottom)) + 2);
    std::vector<std::uint32_t> seen(static_cast<std::size_t>((x1 - x0) * (y1 - y0)));
    ASSERT_TRUE(device_->ReadPixels(x0, y0, x1 - x0, y1 - y0, seen.data()));
    int wrong = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double cx = x + 0.5;
        const double cy = y + 0.5;
        const bool covered = q.left <= cx && cx < q.right && q.top <= cy && cy < q.bottom;
        const Sample su = SampleAt(cx, q.left, q.right, q.texLeft, q.texRight);
        const Sample sv = SampleAt(cy, q.top, q.bottom, q.texTop, q.texBottom);
        // On a boundary either neighbour will do.
        const auto accepts = [&](std::uint32_t rgb) {
          if (!covered) return rgb == kBackground;
          for (int du : {0, su.onBoundary ? -1 : 0}) {
            for (int dv : {0, sv.onBoundary ? -1 : 0}) {
              const int tu = std::clamp(static_cast<int>(std::floor(su.texel)) + du, 0, kTexels - 1);
              const int tv = std::clamp(static_cast<int>(std::floor(sv.texel)) + dv, 0, kTexels - 1);
              if (rgb == TexelColour(tu, tv)) return true;
            }
          }
          return false;
        };
        const std::uint32_t rgb = seen[static_cast<std::size_t>((y - y0) * (x1 - x0) + (x - x0))] & 0xFFFFFF;
        if (!accepts(rgb) && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << Hex(rgb)
                        << (covered ? ", not its texel" : ", outside the quad");
        }
      }
    }
    EXPECT_EQ(wrong, 0) << test_device::Name();
  }
}

// A quad turned on its corner is no rectangle of pixels: it keeps its slanted edges.
TEST_F(GraphicsDeviceTest, TurnedQuadKeepsItsShape) {
  Texture* red = Solid(kRed);
  device_->Clear(0xFF000000u | kBlue);
  SpriteQuad quad = Quad(255, 0.0f, 0.0f, 0.0f, 0.0f);
  const float xs[4] = {700.0f, 740.0f, 700.0f, 660.0f};
  const float ys[4] = {260.0f, 300.0f, 340.0f, 300.0f};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i].x = xs[i];
    quad.vertices[i].y = ys[i];
  }
  Draw(red, quad);
  device_->EndScene();
  EXPECT_EQ(RgbAt(*device_, 700, 300), kRed);
  EXPECT_EQ(RgbAt(*device_, 700, 262), kRed);
  for (const auto& [x, y] : {std::pair{662, 262}, std::pair{737, 262}, std::pair{662, 337},
                             std::pair{737, 337}}) {
    EXPECT_EQ(RgbAt(*device_, x, y), kBlue) << x << "," << y;
  }
}

}  // namespace
