// play_frame_test.cpp -- the picture of play frames: layout, glyphs, order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_drawing.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/stage_files.h"
#include "game_art.h"
#include "net/score_report.h"
#include "pixel_check.h"
#include "render/device.h"
#include "render/scene_draw.h"
#include "render/textures.h"
#include "support/scratch_dir.h"
#include "test_device.h"

namespace {

using game_art::BackAtScreen;
using game_art::SheetCell;
using pixel_check::Blend;
using pixel_check::Hex;
using pixel_check::Near;
using pixel_check::RgbAt;

constexpr int kHudAlpha = 150;
constexpr int kSeparator = -1;

// A stage with one obstacle at column 5, row 2 and nothing else.
void WriteStageOne() {
  std::uint8_t* text = g_stageText[0];
  std::memset(text, 0, kStageBufferSize);
  for (int row = 0; row < kBoardRows; ++row) {
    std::memset(text + row * kStageRowStride, ' ', kBoardColumns);
    text[row * kStageRowStride + 32] = '\r';
    text[row * kStageRowStride + 33] = '\n';
  }
  text[2 * kStageRowStride + 5] = '*';
}

class PlayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    ASSERT_TRUE(game_art::WriteBoth());
    ASSERT_EQ(test_device::Start(), kResultOk) << test_device::Name();
    // What the initialisation and build scenes do, without the score server and the sound.
    ASSERT_TRUE(ReadyFrameDrawing()) << "the sprite sheet did not load";
    g_ballFast = false;
    g_stageTime = 0;
    g_stageNo = 1;
    g_userId = 1234;
    g_serverNumber = 5678;
    g_serverTime = 0;
    WriteStageOne();
    BuildBoard();
  }
  void TearDown() override { ReleaseD3D(); }

  void DrawFrame() {
    g_pD3DDevice->Clear(0xFF000000u);
    g_pD3DDevice->BeginScene();
    DrawPlayScene();
    g_pD3DDevice->EndScene();
  }

  // A 16 x 16 glyph at (left, top) showing the 2 x 2 cell (cellX, cellY) at alpha 150: each of
  // its four 8 x 8 quarters shows one unit of the sheet over the background.
  void ExpectGlyph(int left, int top, int cellX, int cellY) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const int x = left + dx * 8 + 4;
        const int y = top + dy * 8 + 4;
        const std::uint32_t expected =
            Blend(SheetCell(cellX + dx, cellY + dy), BackAtScreen(x, y), kHudAlpha);
        const std::uint32_t seen = RgbAt(*g_pD3DDevice, x, y);
        EXPECT_TRUE(Near(seen, expected))
            << "glyph at " << left << "," << top << " cell " << cellX << "," << cellY << ": "
            << Hex(seen) << " not " << Hex(expected);
      }
    }
  }

  // A time row left to right: digit 6000s, separator, 1000s, 100s, 10s, units.
  void ExpectTimeRow(int top, int glyphRow, const int (&digits)[6]) {
    const int left[6] = {1000, 980, 950, 930, 910, 890};
    for (int i = 0; i < 6; ++i) {
      const int cellX = digits[i] == kSeparator ? 20 : digits[i] * 2;
      ExpectGlyph(left[i], top, cellX, glyphRow);
    }
  }

  ScratchWorkingDir scratch_{"render"};
};

TEST_F(PlayFrameTest, FirstPlayFrameShowsBackgroundBallBoardAndHud) {
  DrawFrame();
  EXPECT_EQ(g_stageTime, 1);
  // The background stretched over the whole screen, opaque.
  for (const auto& [x, y] : {std::pair{300, 300}, std::pair{1023, 767}, std::pair{0, 200}}) {
    EXPECT_EQ(RgbAt(*g_pD3DDevice, x, y), BackAtScreen(x, y)) << x << "," << y;
  }
  // The ball, frame A, opaque at its start (60, 668)-(108, 700); nothing just outside it.
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(RgbAt(*g_pD3DDevice, 60 + 8 * k + 4, 668 + 8 * j + 4), SheetCell(20 + k, j));
    }
  }
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 59, 680), BackAtScreen(59, 680));
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 108, 680), BackAtScreen(108, 680));
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 80, 700), BackAtScreen(80, 700));
  // Afterimages are only drawn while the ball is fast.
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 44, 736), BackAtScreen(44, 736));
  // The obstacle at column 5, row 2.
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 164, 68), SheetCell(8, 0));
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 188, 92), SheetCell(11, 3));
  // Stage time 0:0001, server time 0:0000.
  ExpectTimeRow(40, 4, {1, 0, 0, 0, kSeparator, 0});
  ExpectTimeRow(20, 6, {0, 0, 0, 0, kSeparator, 0});
  // Id 1234 then the label reading left to right; number 5678 at the top centre.
  const int idLeft[7] = {130, 110, 90, 70, 50, 30, 10};
  const int idCell[7] = {8, 6, 4, 2, 4, 2, 0};
  for (int i = 0; i < 7; ++i) {
    ExpectGlyph(idLeft[i], 10, idCell[i], i < 4 ? 4 : 8);
  }
  const int numberLeft[4] = {520, 500, 480, 460};
  for (int i = 0; i < 4; ++i) {
    ExpectGlyph(numberLeft[i], 30, 2 * (8 - i), 4);
  }
}

TEST_F(PlayFrameTest, FastBallDrawsItsFiveAfterimagesUnderTheBall) {
  g_ballFast = true;
  DrawFrame();
  // All five still at their set-up rectangle (20, 720)-(68, 752), phase 0: B C B A B, each at
  // alpha 50 over the one before. The sample is unit (3, 2) of each frame.
  const int frameLeft[5] = {26, 32, 26, 20, 26};
  std::uint32_t expected = BackAtScreen(44, 736);
  for (int left : frameLeft) {
    expected = Blend(SheetCell(left + 3, 2), expected, 50);
  }
  const std::uint32_t seen = RgbAt(*g_pD3DDevice, 44, 736);
  EXPECT_TRUE(Near(seen, expected, 6)) << Hex(seen) << " not " << Hex(expected);
  // The ball itself stays opaque on top.
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 64, 672), SheetCell(20, 0));
}

TEST_F(PlayFrameTest, BoardObjectsCoverTheBallAndInactiveOnesAreNotDrawn) {
  // An obstacle over the ball's left half, then an inactive entry over its right half.
  SetupQuad(g_objects[1].quad, 255, 60.0f, 668.0f, 84.0f, 700.0f, 8.0f, 0.0f, 11.0f, 4.0f);
  g_objects[1].active = 1;
  SetupQuad(g_objects[2].quad, 255, 84.0f, 668.0f, 108.0f, 700.0f, 8.0f, 0.0f, 11.0f, 4.0f);
  g_objects[2].active = 0;
  DrawFrame();
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 64, 672), SheetCell(8, 0));
  EXPECT_EQ(RgbAt(*g_pD3DDevice, 104, 672), SheetCell(25, 0));
}

// A clear pops the server number to five times its size; it shrinks back by 0.9 a frame and
// stops a little over its own size, about the same centre, at fractional corners. From then on
// it must light the very pixels it lit before the clear, whatever renderer draws it.
TEST_F(PlayFrameTest, PoppedNumberShrinksBackOntoItsRestPixels) {
  // The number's place with some room round it, and nothing else of the frame.
  constexpr int kLeft = 440, kTop = 10, kWidth = 120, kHeight = 60;
  const auto drawNumberArea = [this] {
    DrawFrame();
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    EXPECT_TRUE(g_pD3DDevice->ReadPixels(kLeft, kTop, kWidth, kHeight, pixels.data()));
    return pixels;
  };
  const std::vector<std::uint32_t> rest = drawNumberArea();
  StartPop();
  EXPECT_NE(drawNumberArea(), rest) << "the pop does not show";
  for (int step = 0; g_popActive && step < 100; ++step) StepPop();
  ASSERT_FALSE(g_popActive);
  ASSERT_NE(g_numberQuads[0].vertices[0].x, 520.0f) << "the pop ended on whole pixels";
  const std::vector<std::uint32_t> back = drawNumberArea();
  int differing = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (((back[i] ^ rest[i]) & 0xFFFFFF) != 0 && differing++ == 0) {
      ADD_FAILURE() << "first at " << kLeft + i % kWidth << "," << kTop + i / kWidth << ": "
                    << Hex(back[i] & 0xFFFFFF) << " not " << Hex(rest[i] & 0xFFFFFF);
    }
  }
  EXPECT_EQ(differing, 0) << test_device::Name();
}

TEST_F(PlayFrameTest, MissingSpriteSheetLeavesOnlyTheBackground) {
  delete g_pSpriteTexture;
  g_pSpriteTexture = nullptr;
  DrawFrame();
  for (const auto& [x, y] : {std::pair{64, 672}, std::pair{164, 68}, std::pair{1004, 44},
                             std::pair{524, 34}, std::pair{14, 14}}) {
    EXPECT_EQ(RgbAt(*g_pD3DDevice, x, y), BackAtScreen(x, y)) << x << "," << y;
  }
  EXPECT_EQ(g_stageTime, 1);
}

}  // namespace
