// board_layer_test.cpp -- play frames drawn over the cached board layer match drawing every quad,
// pixel for pixel, on every shipped stage and on boards made to stress the overlaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame_drawing.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/stage_files.h"
#include "net/score_report.h"
#include "platform/graphics_device.h"
#include "render/board_layer.h"
#include "render/device.h"
#include "render/scene_draw.h"
#include "render/textures.h"
#include "support/message_capture.h"
#include "test_device.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Writes a stage text into slot 0 from 24 rows of 32 cells.
void WriteStage(const std::function<char(int row, int column)>& cell) {
  std::uint8_t* text = g_stageText[0];
  std::memset(text, 0, kStageBufferSize);
  for (int row = 0; row < kBoardRows; ++row) {
    for (int column = 0; column < kBoardColumns; ++column) {
      text[row * kStageRowStride + column] = static_cast<std::uint8_t>(cell(row, column));
    }
    text[row * kStageRowStride + 32] = '\r';
    text[row * kStageRowStride + 33] = '\n';
  }
}

// Puts a quad's top-left corner at (x, y), keeping its size.
void MoveQuadTo(SpriteQuad& quad, float x, float y) {
  TranslateQuad(quad, x - quad.vertices[0].x, y - quad.vertices[0].y, 0.0f);
}

class BoardLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game's own pictures: the sheet's see-through magenta matters where objects overlap.
    ASSERT_EQ(chdir(QUOLVA_GAME_DIR), 0);
    ASSERT_EQ(test_device::Start(), kResultOk) << test_device::Name();
    ASSERT_TRUE(ReadyFrameDrawing()) << "the sprite sheet did not load";
    g_stageTime = 0;
    g_userId = 4321;
    g_serverNumber = 1234;
    g_serverTime = 2345;
    for (StageObject& object : g_objects) object.counter = 0;
  }
  void TearDown() override {
    SetBoardLayerEnabled(true);
    ReleaseD3D();
  }

  std::vector<std::uint32_t> Draw(bool layered) {
    SetBoardLayerEnabled(layered);
    g_pD3DDevice->Clear(0xFF646464u);
    g_pD3DDevice->BeginScene();
    DrawPlayScene();
    g_pD3DDevice->EndScene();
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    EXPECT_TRUE(g_pD3DDevice->ReadPixels(0, 0, kWidth, kHeight, pixels.data()));
    g_pD3DDevice->Present();
    return pixels;
  }

  // Draws the frame both ways from the same state and compares every pixel.
  void ExpectSamePicture(const std::string& where) {
    const std::int32_t stageTime = g_stageTime;
    const std::int32_t animTick = g_ballAnimTick;
    const std::vector<std::uint32_t> layered = Draw(true);
    g_stageTime = stageTime;
    g_ballAnimTick = animTick;
    const std::vector<std::uint32_t> everyQuad = Draw(false);
    int differing = 0;
    int first = -1;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if ((layered[i] & 0xFFFFFF) != (everyQuad[i] & 0xFFFFFF)) {
        if (differing++ == 0) first = i;
      }
    }
    EXPECT_EQ(differing, 0) << where << ": first at (" << first % kWidth << ", "
                            << first / kWidth << ")";
  }

  // Plays `frames` frames of object motion, the ball hopping about the board (over still
  // objects too) with its afterimages on every other sample, comparing every `stride`-th frame.
  void PlayAndCompare(const std::string& name, int frames, int stride) {
    for (int frame = 0; frame < frames; ++frame) {
      UpdateObjects();
      if (frame % stride != 0) continue;
      const int sample = frame / stride;
      const float x = static_cast<float>((sample * 181) % 990) + (sample % 2 == 0 ? 0.0f : 0.5f);
      const float y = static_cast<float>((sample * 97) % 730) + (sample % 3 == 0 ? 0.0f : 0.25f);
      MoveQuadTo(g_ball, x, y);
      for (int i = 0; i < kTrailCount; ++i) {
        MoveQuadTo(g_trail[i], x - 9.0f * static_cast<float>(i + 1), y + 5.0f * static_cast<float>(i + 1));
      }
      g_ballFast = sample % 2 == 1;
      ExpectSamePicture(name + " frame " + std::to_string(frame));
      if (HasFatalFailure() || HasFailure()) return;
    }
  }

  MessageCapture messages_;
};

// Each shipped stage in turn on one device, as play moves from stage to stage: the layer is
// composed again for each board, and a miss that rebuilds the same board keeps it correct.
TEST_F(BoardLayerTest, EveryShippedStageLooksTheSameAsDrawingEveryQuad) {
  LoadStageFiles();
  ASSERT_TRUE(messages_.messages().empty());
  for (int stage = 1; stage <= kStageCount; ++stage) {
    g_stageNo = stage;
    BuildBoard();
    // Past a whole mover cycle, so movers reach both ends of their swing.
    PlayAndCompare("stage " + std::to_string(stage), 270, 27);
    BuildBoard();
    PlayAndCompare("stage " + std::to_string(stage) + " rebuilt", 60, 30);
    if (HasFailure()) return;
  }
}

struct BoardCase {
  const char* name;
  char (*cell)(int row, int column);
};

// Boards of all 768 cells and boards where movers run into still objects from every side.
const BoardCase kBoards[] = {
    {"full board, every kind",
     [](int row, int column) { return "*w*b*gs**b*w*s"[(row * 5 + column) % 14]; }},
    {"full board, mostly still",
     [](int row, int column) { return "****w***b**g"[(row * 7 + column) % 12]; }},
    {"movers between still objects",
     [](int row, int column) {
       if (row % 4 == 1) return column % 3 == 1 ? 'w' : '*';
       if (row % 4 == 2) return column % 2 == 0 ? 'b' : ' ';
       return column % 5 == 0 ? 's' : '*';
     }},
    {"goals and movers only", [](int row, int column) { return (row + column) % 2 == 0 ? 'g' : 'w'; }},
};

TEST_F(BoardLayerTest, MadeUpBoardsLookTheSameAsDrawingEveryQuad) {
  for (const BoardCase& board : kBoards) {
    WriteStage(board.cell);
    g_stageNo = 1;
    BuildBoard();
    PlayAndCompare(board.name, 260, 37);
    if (HasFailure()) return;
  }
}

// What else can change under a composed layer: objects edited after the build, images missing
// or reloaded, the device reset. Each is followed by a frame compared both ways.
struct ChangeCase {
  const char* name;
  void (*change)();
};

const ChangeCase kChanges[] = {
    {"an obstacle moved off its cell",
     [] { TranslateQuad(g_objects[40].quad, 7.0f, 3.5f, 0.0f); }},
    {"an obstacle changing picture", [] { SetQuadUV(g_objects[41].quad, 42.0f, 0.0f, 46.0f, 4.0f); }},
    {"an obstacle gone", [] { g_objects[42].active = 0; }},
    {"an obstacle made translucent",
     [] {
       for (ScreenVertex& v : g_objects[43].quad.vertices) v.color = 0x96FFFFFFu;
     }},
    {"two obstacles in one cell",
     [] { MoveQuadTo(g_objects[44].quad, g_objects[45].quad.vertices[0].x, g_objects[45].quad.vertices[0].y); }},
    {"without the background",
     [] {
       delete g_pBackTexture;
       g_pBackTexture = nullptr;
     }},
    {"without the sprite sheet",
     [] {
       delete g_pSpriteTexture;
       g_pSpriteTexture = nullptr;
     }},
    {"images loaded again", [] { LoadTextures(); }},
};

TEST_F(BoardLayerTest, ChangesAfterTheLayerWasDrawnShowAsWhenDrawingEveryQuad) {
  for (const ChangeCase& change : kChanges) {
    SCOPED_TRACE(change.name);
    LoadTextures();
    WriteStage([](int row, int column) { return (row * 3 + column) % 4 == 0 ? 'w' : '*'; });
    g_stageNo = 1;
    BuildBoard();
    g_ballFast = true;
    ExpectSamePicture("before");
    change.change();
    ExpectSamePicture("after");
  }
}

// A restored window resets the device, and a device refuses the reset while the layer's target
// texture is held, as Direct3D 9 does with video memory. The layer must let it go, then make and
// compose it afresh in the next frame, also when the board changed across the reset.
TEST_F(BoardLayerTest, ResetLetsGoOfTheLayerAndTheNextFrameMakesItAgain) {
  WriteStage([](int row, int column) { return (row * 3 + column) % 4 == 0 ? 'w' : '*'; });
  g_stageNo = 1;
  BuildBoard();
  g_ballFast = true;
  ExpectSamePicture("before the reset");
  ASSERT_TRUE(ResetD3D()) << "the device was not reset: the layer kept its target";
  ExpectSamePicture("after the reset");
  ASSERT_TRUE(ResetD3D());
  g_objects[40].active = 0;
  ExpectSamePicture("after a reset and a change");
}

}  // namespace
