// sdl_memory_device_test.cpp -- SDL's software renderer in memory: it draws with any video
// driver, and the headless device puts the very same bytes where it does, frame after frame of
// play and on quads made to stress the blending.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "frame_drawing.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/quad.h"
#include "game/stage_files.h"
#include "net/score_report.h"
#include "pixel_check.h"
#include "platform/graphics_setup.h"
#include "platform/sdl/graphics_device.h"
#include "render/board_layer.h"
#include "render/device.h"
#include "render/scene_draw.h"
#include "support/message_capture.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using pixel_check::Hex;
using pixel_check::RgbAt;
// What one device drew and read back: a frame or a target texture, width pixels a row.
struct Frame {
  int width;
  std::vector<std::uint32_t> argb;
};
using Frames = std::vector<Frame>;

Frame ReadBack(int width, int height) {
  Frame frame{width, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  EXPECT_TRUE(g_pD3DDevice->ReadPixels(0, 0, width, height, frame.argb.data()));
  return frame;
}

// The SDL software renderer needs no display: it also draws with SDL's dummy video driver running.
TEST(SdlMemoryGraphicsDevice, DrawsWithTheDummyVideoDriver) {
  ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  std::unique_ptr<GraphicsDevice> device(CreateSdlMemoryGraphicsDevice(1024, 768));
  ASSERT_NE(device, nullptr);
  device->Clear(0xFF123456u);
  device->Present();
  EXPECT_EQ(RgbAt(*device, 100, 100), 0x123456u);
  device.reset();
  SDL_Quit();
}

// Every pixel of the two runs, ARGB as read back; the first few differences named.
void ExpectSameFrames(const Frames& headless, const Frames& sdl) {
  ASSERT_EQ(headless.size(), sdl.size());
  for (std::size_t f = 0; f < headless.size(); ++f) {
    const std::vector<std::uint32_t>& mine = headless[f].argb;
    const std::vector<std::uint32_t>& theirs = sdl[f].argb;
    const std::size_t width = static_cast<std::size_t>(headless[f].width);
    ASSERT_EQ(mine.size(), theirs.size()) << "frame " << f;
    int differing = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (mine[i] == theirs[i]) continue;
      if (differing++ < 3) {
        ADD_FAILURE() << "frame " << f << " pixel " << i % width << "," << i / width
                      << ": headless " << Hex(mine[i]) << ", SDL " << Hex(theirs[i]);
      }
    }
    EXPECT_EQ(differing, 0) << "frame " << f;
  }
}

// Puts a quad's top-left corner at (x, y), keeping its size.
void MoveQuadTo(SpriteQuad& quad, float x, float y) {
  TranslateQuad(quad, x - quad.vertices[0].x, y - quad.vertices[0].y, 0.0f);
}

// Plays frames of three shipped stages on the device in g_pD3DDevice with the game's pictures:
// objects moving, the ball at fractional places with and without its afterimages, the server
// number popped and shrinking back, with and without the cached board layer. Every frame read
// back.
Frames PlayShippedStages() {
  Frames frames;
  EXPECT_TRUE(ReadyFrameDrawing()) << "the sprite sheet did not load";
  LoadStageFiles();
  g_stageTime = 0;
  g_ballAnimTick = 0;
  g_userId = 4321;
  g_serverNumber = 1234;
  g_serverTime = 2345;
  g_popActive = false;
  // Animation counters carry over from board to board, and so from the other device's run.
  for (StageObject& object : g_objects) object.counter = 0;
  for (int stage : {1, 7, 14}) {
    g_stageNo = stage;
    BuildBoard();
    for (int frame = 0; frame < 4; ++frame) {
      for (int step = 0; step < 9; ++step) UpdateObjects();
      const float x = 100.25f + 211.5f * static_cast<float>(frame + stage);
      const float y = 80.75f + 97.25f * static_cast<float>(frame * 2 + stage % 3);
      MoveQuadTo(g_ball, x, y);
      for (int i = 0; i < kTrailCount; ++i) {
        MoveQuadTo(g_trail[i], x - 9.5f * static_cast<float>(i + 1),
                   y + 5.25f * static_cast<float>(i + 1));
      }
      g_ballFast = frame % 2 == 1;
      if (frame == 1) {
        SetupNumberQuads();
        StartPop();
      } else if (g_popActive) {
        StepPop();
      }
      SetBoardLayerEnabled(frame != 2);
      g_pD3DDevice->Clear(0xFF646464u);
      g_pD3DDevice->BeginScene();
      DrawPlayScene();
      g_pD3DDevice->EndScene();
      frames.push_back(ReadBack(kWidth, kHeight));
      g_pD3DDevice->Present();
    }
  }
  SetBoardLayerEnabled(true);
  SetupNumberQuads();
  g_popActive = false;
  return frames;
}

Frames RunOn(GraphicsDevice* device, const std::function<Frames()>& scene) {
  g_pD3DDevice = device;
  if (g_pD3DDevice == nullptr) {
    ADD_FAILURE() << "no device";
    return {};
  }
  Frames frames = scene();
  ReleaseD3D();
  return frames;
}

TEST(HeadlessAgainstSdlSoftwareRenderer, PlayFramesOfShippedStagesAreTheSameBytes) {
  MessageCapture messages;
  ASSERT_EQ(chdir(QUOLVA_GAME_DIR), 0);
  const Frames headless = RunOn(CreateHeadlessGraphicsDevice(kWidth, kHeight), PlayShippedStages);
  const Frames sdl = RunOn(CreateSdlMemoryGraphicsDevice(kWidth, kHeight), PlayShippedStages);
  EXPECT_TRUE(messages.messages().empty());
  ExpectSameFrames(headless, sdl);
}

// Quads of every alpha and colour the device takes, at fractional places, scaled both ways and
// mirrored, keyed and not, drawn over each other into the frame and into a target texture, which
// is then drawn into the frame: the frame and the target, alpha included, read back. Quads with
// partial alpha go into the frame only, as in the game: the layer holds opaque and see-through
// texels alone, and SDL blends a texture's own partial alpha with a rounding of its own.
Frames DrawBlendingScene() {
  Frames frames;
  SetRenderStates();
  const auto texel = [](int x, int y) {
    if ((x + 2 * y) % 7 == 0) return 0xFF00FFu;
    return static_cast<std::uint32_t>(x * 15) << 16 | static_cast<std::uint32_t>(y * 15) << 8 |
           static_cast<std::uint32_t>((x * y * 7) & 0xFF);
  };
  if (!bmp_fixture::WriteBmp("scene.bmp", 17, 13, 24, texel)) {
    ADD_FAILURE() << "cannot write scene.bmp";
    return frames;
  }
  std::unique_ptr<Texture> keyed(g_pD3DDevice->LoadTexture("scene.bmp", true));
  std::unique_ptr<Texture> plain(g_pD3DDevice->LoadTexture("scene.bmp", false));
  std::unique_ptr<Texture> target(g_pD3DDevice->CreateTargetTexture(256, 192));
  if (keyed == nullptr || plain == nullptr || target == nullptr) {
    ADD_FAILURE() << "textures missing";
    return frames;
  }
  const auto draw = [](Texture* texture, std::uint32_t colour, float left, float top, float right,
                       float bottom, float u0, float u1) {
    SpriteQuad quad;
    SetupQuad(quad, 255, left, top, right, bottom, 0, 0, 0, 0);
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      quad.vertices[i].color = colour;
      quad.vertices[i].u = us[i];
      quad.vertices[i].v = vs[i];
    }
    g_pD3DDevice->SetTexture(texture);
    g_pD3DDevice->DrawQuad(quad.vertices);
  };
  g_pD3DDevice->SetRenderTarget(target.get());
  g_pD3DDevice->Clear(0x00000000u);
  draw(plain.get(), 0xFFFFFFFFu, 0.0f, 0.0f, 160.0f, 192.0f, 0.0f, 1.0f);
  draw(keyed.get(), 0xFFFFFFFFu, 10.25f, 20.75f, 44.25f, 46.75f, 1.0f, 0.0f);
  draw(keyed.get(), 0xFFFFFFFFu, 100.5f, 30.5f, 108.6f, 37.4f, 0.0f, 1.0f);
  frames.push_back(ReadBack(256, 192));
  g_pD3DDevice->SetRenderTarget(nullptr);

  g_pD3DDevice->Clear(0xFF203040u);
  const std::uint32_t alphas[] = {255, 254, 200, 150, 128, 77, 50, 1, 0};
  const std::uint32_t tints[] = {0xFFFFFF, 0xFF8040, 0x10C0F0};
  int n = 0;
  for (std::uint32_t alpha : alphas) {
    for (std::uint32_t tint : tints) {
      const float left = 13.3f + static_cast<float>(n % 9) * 97.7f;
      const float top = 11.6f + static_cast<float>(n / 9) * 131.45f;
      const float scale = 0.7f + static_cast<float>(n % 4) * 1.6f;
      draw(n % 2 == 0 ? keyed.get() : plain.get(), alpha << 24 | tint, left, top,
           left + 17.0f * scale, top + 13.0f * scale, n % 5 == 0 ? 1.0f : 0.0f,
           n % 5 == 0 ? 0.0f : 1.0f);
      // Overlapping its neighbour, to blend over a blend.
      draw(keyed.get(), alpha << 24 | 0xFFFFFF, left + 20.5f, top + 9.25f, left + 54.5f,
           top + 35.25f, 0.0f, 1.0f);
      ++n;
    }
  }
  draw(target.get(), 0xFFFFFFFFu, 600.5f, 500.25f, 856.5f, 692.25f, 0.0f, 1.0f);
  draw(target.get(), 0x96FFFFFFu, 700.0f, 560.0f, 956.0f, 752.0f, 0.0f, 1.0f);
  g_pD3DDevice->EndScene();
  frames.push_back(ReadBack(kWidth, kHeight));
  return frames;
}

TEST(HeadlessAgainstSdlSoftwareRenderer, BlendedQuadsAndTargetTexturesAreTheSameBytes) {
  ScratchWorkingDir scratch("render");
  ASSERT_TRUE(scratch.Ok());
  const Frames headless = RunOn(CreateHeadlessGraphicsDevice(kWidth, kHeight), DrawBlendingScene);
  const Frames sdl = RunOn(CreateSdlMemoryGraphicsDevice(kWidth, kHeight), DrawBlendingScene);
  ExpectSameFrames(headless, sdl);
}

}  // namespace
