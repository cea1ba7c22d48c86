// stage_format_test.cpp -- the stage tool against the game's own reader and the shipped stages.
#include "stage_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "game/ball.h"
#include "game/board.h"
#include "game/quad.h"
#include "game/stage_files.h"
#include "tools_test_paths.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

StageGrid EmptyGrid() {
  StageGrid grid;
  grid.rows.assign(kBoardRows, std::string(kBoardColumns, kEmptyCell));
  return grid;
}

// The cell characters as the board builder sees them in a text the game's reader produced.
StageGrid CellsOfReaderText(const std::uint8_t* text) {
  StageGrid grid = EmptyGrid();
  for (int r = 0; r < kBoardRows; ++r) {
    for (int c = 0; c < kBoardColumns; ++c) {
      const char cell = static_cast<char>(text[r * kStageRowStride + c]);
      if (cell == '*' || cell == 'w' || cell == 'b' || cell == 'g' || cell == 's') grid.rows[r][c] = cell;
    }
  }
  return grid;
}

class ShippedStage : public ::testing::TestWithParam<int> {};

// Every shipped stage passes the checks, survives pack and unpack unchanged, and the game's own
// reader gets exactly those cells back from the packed file the build put into the game.
TEST_P(ShippedStage, ChecksPacksAndReadsBackThroughTheGame) {
  const int n = GetParam();
  const std::string source = ReadText(SourcePath("data/stages/stage" + std::to_string(n) + ".txt"));
  StageGrid grid;
  std::string error;
  ASSERT_TRUE(ParseStageText(source, grid, error)) << error;
  ASSERT_TRUE(CheckStageGrid(grid, n, error)) << error;

  std::vector<std::uint8_t> file;
  ASSERT_TRUE(PackStage(grid, n, file, error)) << error;
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kBoardRows * kStageRowStride + 1));
  EXPECT_EQ(file.back(), 0xFF);
  for (std::size_t i = 0; i + 1 < file.size(); ++i) ASSERT_NE(file[i], 0xFF) << "byte " << i << " ends the text early";

  StageGrid unpacked;
  ASSERT_TRUE(UnpackStage(file, n, unpacked, error)) << error;
  EXPECT_EQ(FormatStageText(unpacked), FormatStageText(grid));

  const std::string built = GamePath("Stage/stage" + std::to_string(n) + ".zq_");
  EXPECT_EQ(ReadBytes(built), file) << "the build's packed stage is stale: " << built;

  static std::uint8_t buffer[kStageBufferSize];
  ASSERT_EQ(ReadStageFile(buffer, built.c_str(), static_cast<std::uint8_t>(n)), 1);
  EXPECT_EQ(FormatStageText(CellsOfReaderText(buffer)), FormatStageText(grid));
  // Line ends come back as CR LF, so the text reads as the rows it was written from.
  EXPECT_EQ(buffer[32], '\r');
  EXPECT_EQ(buffer[33], '\n');
}

INSTANTIATE_TEST_SUITE_P(AllStages, ShippedStage, ::testing::Range(1, kStageCount + 1));

// Position in the text where the character scrambles to the end mark for this stage.
int UnwritableIndex(char cell, int stageNo) {
  for (int i = 0; i < kBoardRows * kStageRowStride; ++i) {
    if (i % kStageRowStride < kBoardColumns &&
        ScrambleStageByte(static_cast<std::uint8_t>(cell), static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(stageNo)) == 0xFF) {
      return i;
    }
  }
  return -1;
}

TEST(StagePack, RejectsAnObjectThatWouldEndTheFileNamingStageRowAndColumn) {
  for (int n : {1, 7, 14}) {
    const int i = UnwritableIndex('*', n);
    ASSERT_GE(i, 0);
    const int row = i / kStageRowStride, column = i % kStageRowStride;
    StageGrid grid = EmptyGrid();
    grid.rows[row][column] = '*';
    std::vector<std::uint8_t> file;
    std::string error;
    EXPECT_FALSE(PackStage(grid, n, file, error));
    const std::string where = "stage " + std::to_string(n) + ", row " + std::to_string(row + 1) + ", column " +
                              std::to_string(column + 1);
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
}

// Empty cells and line ends may land on the end mark's position too: the packer must pick
// another empty byte there, for every stage number.
TEST(StagePack, EmptyCellsAndLineEndsNeverWriteTheEndMark) {
  for (int n = 1; n <= kStageCount; ++n) {
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(PackStage(EmptyGrid(), n, file, error)) << error;
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kBoardRows * kStageRowStride + 1));
    for (std::size_t i = 0; i + 1 < file.size(); ++i) ASSERT_NE(file[i], 0xFF) << "stage " << n << " byte " << i;
    StageGrid back;
    ASSERT_TRUE(UnpackStage(file, n, back, error));
    EXPECT_EQ(FormatStageText(back), FormatStageText(EmptyGrid()));
  }
}

TEST(StageUnpack, StopsAtTheFirstEndMarkAndReadsTheRestAsEmpty) {
  StageGrid grid = EmptyGrid();
  grid.rows[0][0] = 'g';
  grid.rows[23][31] = 'g';
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(PackStage(grid, 3, file, error));
  file[kStageRowStride] = 0xFF;  // ends the text after the first row
  StageGrid back;
  ASSERT_TRUE(UnpackStage(file, 3, back, error));
  EXPECT_EQ(back.rows[0][0], 'g');
  EXPECT_EQ(back.rows[23][31], kEmptyCell);
  // The stage number is part of every byte: read as the next stage, the goal is gone (it
  // happens to come back as an obstacle, 'g' - kStageStep being '*').
  ASSERT_TRUE(PackStage(grid, 3, file, error));
  ASSERT_TRUE(UnpackStage(file, 4, back, error));
  EXPECT_NE(back.rows[0][0], 'g');
}

std::string GridText(const StageGrid& grid) { return FormatStageText(grid); }

TEST(StageCheck, RejectsWhatTheGameCannotPlay) {
  struct Case {
    const char* what;
    int row, column;
    char cell;
    bool removeGoal;
    const char* expected;
  };
  const Case cases[] = {
      {"unknown character", 5, 9, 'x', false, "unknown cell character"},
      {"upper-case goal builds nothing", 5, 9, 'G', false, "unknown cell character"},
      {"obstacle on the ball's start", 20, 2, '*', false, "start cells"},
      {"mover on the ball's start", 21, 3, 'w', false, "start cells"},
      {"goal on the ball's start", 21, 2, 'g', false, "start cells"},
      {"no goal at all", 5, 9, '*', true, "no goal"},
  };
  for (const Case& c : cases) {
    StageGrid grid = EmptyGrid();
    if (!c.removeGoal) grid.rows[22][20] = 'g';
    grid.rows[c.row][c.column] = c.cell;
    std::string error;
    EXPECT_FALSE(CheckStageGrid(grid, 9, error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
  StageGrid onlySpecial = EmptyGrid();
  onlySpecial.rows[22][20] = 's';
  std::string error;
  EXPECT_TRUE(CheckStageGrid(onlySpecial, 9, error)) << "a special goal counts as a goal: " << error;
  onlySpecial.rows[20][4] = '*';  // next to the start cells is allowed
  onlySpecial.rows[22][2] = '*';
  EXPECT_TRUE(CheckStageGrid(onlySpecial, 9, error)) << error;
}

// Goals the ball can touch in one frame would clear twice (a stage skipped, a clear of time 0):
// the second goal of each case lies at this offset from a goal at row 12, column 16.
TEST(StageCheck, RejectsTwoGoalsTheBallCanTouchInOneFrame) {
  struct Case {
    int rows, columns;
    char second;
    bool rejected;
  };
  const Case cases[] = {
      {1, 0, 'g', true},   {2, 0, 'g', true},  {3, 0, 'g', false}, {0, 1, 'g', true},
      {0, 2, 's', true},   {0, 3, 's', false}, {2, 2, 'g', true},  {2, -2, 's', true},
      {-2, 3, 'g', false}, {3, 2, 'g', false}, {1, 2, 's', true},  {-3, -3, 'g', false},
  };
  for (const Case& c : cases) {
    StageGrid grid = EmptyGrid();
    grid.rows[12][16] = 'g';
    grid.rows[12 + c.rows][16 + c.columns] = c.second;
    grid.rows[11][16] = '*';  // an obstacle next to a goal is fine
    std::string error;
    const bool ok = CheckStageGrid(grid, 7, error);
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.columns) + " columns apart");
    EXPECT_EQ(ok, !c.rejected) << error;
    if (c.rejected) {
      EXPECT_NE(error.find("goal too close"), std::string::npos) << error;
    }
  }
}

// The distance the check allows agrees with the game's own overlap test: some position of the
// ball touches both cells exactly when the check says it can.
TEST(StageCheck, GoalDistanceMatchesTheGamesOverlapTest) {
  auto cellQuad = [](int row, int column) {
    SpriteQuad quad{};
    const float x = static_cast<float>(column * kCellSize), y = static_cast<float>(row * kCellSize);
    SetupQuad(quad, 255, x, y, x + kCellSize, y + kCellSize, 0, 0, 4, 4);
    return quad;
  };
  const SpriteQuad first = cellQuad(10, 10);
  for (int dr = 0; dr <= 4; ++dr) {
    for (int dc = 0; dc <= 4; ++dc) {
      if (dr == 0 && dc == 0) continue;
      const SpriteQuad second = cellQuad(10 + dr, 10 + dc);
      bool both = false;
      // Every half-pixel position of the ball's 48 x 32 picture between the two cells.
      for (float cx = 300; cx <= 520 && !both; cx += 0.5f) {
        for (float cy = 300; cy <= 520 && !both; cy += 0.5f) {
          SpriteQuad ball{};
          SetupQuad(ball, 255, cx - 24, cy - 16, cx + 24, cy + 16, 0, 0, 4, 4);
          both = QuadsOverlap(ball, first, kBallInsets, kObjectInsets) &&
                 QuadsOverlap(ball, second, kBallInsets, kObjectInsets);
        }
      }
      EXPECT_EQ(BallCanTouchBothCells(10, 10, 10 + dr, 10 + dc), both) << dr << " rows, " << dc << " columns";
    }
  }
}

TEST(StageParse, AcceptsSpacesAndCrLfAndRejectsWrongShapes) {
  StageGrid grid = EmptyGrid();
  grid.rows[22][20] = 'g';
  std::string crlf;
  for (std::string row : grid.rows) {
    for (char& c : row) c = c == kEmptyCell ? ' ' : c;
    crlf += row + "\r\n";
  }
  StageGrid parsed;
  std::string error;
  ASSERT_TRUE(ParseStageText(crlf, parsed, error)) << error;
  EXPECT_EQ(GridText(parsed), GridText(grid));

  const std::string good = GridText(grid);
  const std::string shortRow = good.substr(0, 10) + good.substr(11);
  const std::string missingRow = good.substr(kBoardColumns + 1);
  const std::string extraRow = good + std::string(kBoardColumns, '.') + "\n";
  for (const std::string& bad : {shortRow, missingRow, extraRow}) {
    EXPECT_FALSE(ParseStageText(bad, parsed, error));
  }
}

}  // namespace
