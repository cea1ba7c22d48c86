// board_test.cpp -- the object pool and the board built from a stage text.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "support/game_harness.h"

namespace {

// Writes stage texts into the stage buffers, lets BuildBoard turn them into entries of g_objects,
// and checks the entries, the ball and the scene number. A cell is 32 pixels square, so column and
// row times 32 give an object's top left corner. The pool is global and outlives a build: a
// rebuild reuses its entries from the front, and some of what they held stays. The fixture
// therefore resets the game state before each test.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }

  static int ActiveCount() {
    int count = 0;
    // Adds the flags themselves, so the sum is a count only while active is 0 or 1.
    for (const StageObject& object : g_objects) count += object.active;
    return count;
  }
};

TEST_F(BoardTest, EachCellCharacterBuildsItsObject) {
  const struct {
    char character;
    std::int32_t kind;
    std::int32_t isGoal;
    float u;  // left texture coordinate of the cell, top row of the sheet
  } cases[] = {
      {'*', KindFixed, 0, 8 / 64.0f},       {'b', KindVertical, 0, 4 / 64.0f},
      {'g', KindFixed, 1, 38 / 64.0f},      {'s', KindSpecialGoal, 1, 12 / 64.0f},
      {'w', KindHorizontal, 0, 16 / 64.0f},
  };
  for (const auto& c : cases) {
    // Column 2 of row 3, which puts the object at x 64 and y 96.
    const char row[] = {' ', ' ', c.character, '\0'};
    LoadStageText(1, {"", "", "", row});
    // Set on each pass, because the build before it has already moved the scene on to play.
    g_frameNo = kSceneBuild;
    BuildBoard();
    ASSERT_EQ(ActiveCount(), 1) << c.character;
    const StageObject& object = g_objects[0];
    EXPECT_EQ(object.kind, c.kind) << c.character;
    EXPECT_EQ(object.isGoal, c.isGoal) << c.character;
    EXPECT_EQ(object.insets.left, 16);
    EXPECT_EQ(object.insets.top, 16);
    EXPECT_EQ(object.insets.right, 16);
    EXPECT_EQ(object.insets.bottom, 16);
    const ScreenVertex* v = object.quad.vertices;
    EXPECT_EQ(v[0].x, 64.0f);
    EXPECT_EQ(v[0].y, 96.0f);
    EXPECT_EQ(v[2].x, 96.0f);
    EXPECT_EQ(v[2].y, 128.0f);
    EXPECT_EQ(v[0].u, c.u) << c.character;
    EXPECT_EQ(v[2].u, c.u + 4 / 64.0f) << c.character;
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].v, 0.0625f);
    EXPECT_EQ(v[1].color, 0xFFFFFFFFu);
    EXPECT_EQ(g_frameNo, kScenePlay);
  }
}

TEST_F(BoardTest, OtherBytesLeaveTheCellEmpty) {
  // The capitals W, B, G and S show that case matters, and the second row tries control bytes and
  // bytes above 0x7F.
  LoadStageText(1, {"WBGS .-+#0aGz~", "\x01\x7f\x80\xaa\xff"});
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(BoardTest, LineEndBytesAndBytesPastTheGridAreNeverCells) {
  LoadStageText(1, {});
  std::uint8_t* text = g_stageText[0];
  for (int row = 0; row < kBoardRows; ++row) {
    // Columns run from 0 to 31, so offsets 32 and 33 lie behind the row's last cell. Characters
    // that would build objects are put there, and a build that read too far would show up in the
    // count.
    text[row * kStageRowStride + 32] = '*';
    text[row * kStageRowStride + 33] = 'g';
  }
  std::memset(text + kBoardRows * kStageRowStride, '*', 200);
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(BoardTest, EmptyStageStillPlacesTheBallAndStartsPlay) {
  // An all-zero buffer, as a missing stage file leaves it.
  PlaceBall(200, 300);
  g_frameNo = kSceneBuild;
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 0);
  EXPECT_EQ(g_frameNo, kScenePlay);
  // The ball was moved to 200, 300 beforehand, so these corners can only come from the build.
  const ScreenVertex* v = g_ball.vertices;
  EXPECT_EQ(v[0].x, 60.0f);
  EXPECT_EQ(v[0].y, 668.0f);
  EXPECT_EQ(v[2].x, 108.0f);
  EXPECT_EQ(v[2].y, 700.0f);
}

TEST_F(BoardTest, LastCellCoversTheBottomRightCorner) {
  char lastRow[33];
  std::memset(lastRow, ' ', 31);
  // Column 31 of row 23 gives 31 * 32 = 992 and 23 * 32 = 736; one cell further is exactly 1024 by
  // 768.
  lastRow[31] = '*';
  lastRow[32] = '\0';
  LoadStageText(1, {"", "", "", "", "", "", "", "", "", "", "", "",
                    "", "", "", "", "", "", "", "", "", "", "", lastRow});
  BuildBoard();
  ASSERT_EQ(ActiveCount(), 1);
  const ScreenVertex* v = g_objects[0].quad.vertices;
  EXPECT_EQ(v[0].x, 992.0f);
  EXPECT_EQ(v[0].y, 736.0f);
  EXPECT_EQ(v[2].x, 1024.0f);
  EXPECT_EQ(v[2].y, 768.0f);
}

TEST_F(BoardTest, FullBoardUsesEveryEntry) {
  std::uint8_t* text = g_stageText[0];
  for (int row = 0; row < kBoardRows; ++row) {
    // Each row takes the next of the five cell characters, so all kinds share the pool and no cell
    // is left empty.
    std::memset(text + row * kStageRowStride, "*bgsw"[row % 5], kBoardColumns);
  }
  BuildBoard();
  EXPECT_EQ(ActiveCount(), kObjectCount);
  EXPECT_EQ(AllocObject(), nullptr);
  // Frees one entry in the middle by hand. AllocObject has to find it there, since it is the only
  // free one.
  g_objects[500].active = 0;
  EXPECT_EQ(AllocObject(), &g_objects[500]);
}

TEST_F(BoardTest, ObjectsLandInGridOrderAndKeepTheirEntryCounters) {
  LoadStageText(1, {"  w      *", "", "g       b", "", "", "     s"});
  BuildBoard();
  // Entries are filled row by row and from left to right within a row: column 9 of row 0 gives x
  // 288 and comes before column 0 of row 2.
  const struct {
    float x, y;
    std::int32_t kind;
  } expected[] = {{64, 0, KindHorizontal},
                  {288, 0, KindFixed},
                  {0, 64, KindFixed},
                  {256, 64, KindVertical},
                  {160, 160, KindSpecialGoal}};
  ASSERT_EQ(ActiveCount(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(g_objects[k].quad.vertices[0].x, expected[k].x) << "entry " << k;
    EXPECT_EQ(g_objects[k].quad.vertices[0].y, expected[k].y) << "entry " << k;
    EXPECT_EQ(g_objects[k].kind, expected[k].kind) << "entry " << k;
  }

  // Moves the w and b objects off their cells and brings their counters to 40, so the rebuild has
  // something to restore and something to leave alone.
  for (int frame = 0; frame < 40; ++frame) UpdateObjects();
  EXPECT_EQ(g_objects[0].counter, 40);
  EXPECT_NE(g_objects[0].quad.vertices[0].x, 64.0f);

  BuildBoard();
  // The mover is back on its cell but goes on counting from where it was.
  EXPECT_EQ(g_objects[0].quad.vertices[0].x, 64.0f);
  // The counter belongs to the pool entry and not to the object built in it, so whatever a later
  // build puts in this entry takes the count over.
  EXPECT_EQ(g_objects[0].counter, 40);
  EXPECT_EQ(g_objects[3].counter, 40);
  EXPECT_EQ(g_objects[4].counter, 0);
}

TEST_F(BoardTest, EntriesBeyondTheLastObjectAreFreedButKeepTheirQuads) {
  LoadStageText(1, {"***"});
  BuildBoard();
  LoadStageText(1, {"*"});
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 1);
  EXPECT_EQ(g_objects[2].active, 0);
  // Entry 2 still has the corner of the third star, 2 * 32 = 64. Only active tells whether an
  // entry is in use; its quad does not.
  EXPECT_EQ(g_objects[2].quad.vertices[0].x, 64.0f);
}

TEST_F(BoardTest, BuildsTheTextOfTheCurrentStage) {
  LoadStageText(13, {"g"});
  LoadStageText(14, {"**"});
  // Stage numbers count from 1 while g_stageText counts from 0. Two neighbouring stages with
  // different texts would show a build that is off by one.
  g_stageNo = 14;
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 2);
  g_stageNo = 13;
  BuildBoard();
  EXPECT_EQ(ActiveCount(), 1);
  EXPECT_EQ(g_objects[0].isGoal, 1);
}

}  // namespace
