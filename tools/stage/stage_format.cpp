// stage_format.cpp -- packing, unpacking and checking of stage texts.
#include "stage_format.h"

#include <cstdio>
#include <cstring>

#include "game/ball.h"
#include "game/board.h"
#include "game/stage_files.h"

namespace {

// strchr also finds the terminating NUL of its string, so NUL has to be ruled out first;
// UnpackStage passes NUL for cells beyond the end of a short file.
bool IsObjectCell(char c) { return c != '\0' && std::strchr("*wbgs", c) != nullptr; }

std::string Where(int stageNo, int row, int column) {
  char text[64];
  std::snprintf(text, sizeof text, "stage %d, row %d, column %d", stageNo, row + 1, column + 1);
  return text;
}

// First byte of the candidates whose scrambled form is not the end mark.
bool PickByte(const char* candidates, std::uint32_t index, std::uint8_t stageNo,
              std::uint8_t& out) {
  // Candidates are tried in order of preference. The byte handed back is still unscrambled, so the
  // caller scrambles it with the same index and stage number.
  for (const char* c = candidates; *c != '\0'; ++c) {
    const auto byte = static_cast<std::uint8_t>(*c);
    if (ScrambleStageByte(byte, index, stageNo) != 0xFF) {
      out = byte;
      return true;
    }
  }
  return false;
}

bool IsGoalCell(char c) { return c == 'g' || c == 's'; }

// Two boxes touch when their edges meet (the overlap test is inclusive), so the ball's box
// bridges two objects whose centres lie as far apart as the ball's box and one object's box
// together. Goals are still (only movers move), so this holds on every frame.
constexpr int kGoalReachX = kBallInsets.left + kBallInsets.right + kObjectInsets.left + kObjectInsets.right;
constexpr int kGoalReachY = kBallInsets.top + kBallInsets.bottom + kObjectInsets.top + kObjectInsets.bottom;

}  // namespace

// Works on cell distances alone, because all goals share one box size. Both axes must be within
// reach: cells in the same row three columns apart have dy 0 and dx 3 * kCellSize, so only dx
// decides. A distance equal to the reach counts as touching.
bool BallCanTouchBothCells(int rowA, int columnA, int rowB, int columnB) {
  const int dx = (columnA > columnB ? columnA - columnB : columnB - columnA) * kCellSize;
  const int dy = (rowA > rowB ? rowA - rowB : rowB - rowA) * kCellSize;
  return dx <= kGoalReachX && dy <= kGoalReachY;
}

// Checks only the shape, not the cell characters, which are left to CheckStageGrid. The grid is
// overwritten even when the result is false.
bool ParseStageText(const std::string& text, StageGrid& grid, std::string& error) {
  grid.rows.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts as a row, while a newline at the very end adds
    // none. An extra blank line does add an empty row and fails the row count.
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // Blanks may be typed for empty cells, but the later checks know only kEmptyCell.
    for (char& c : row) {
      if (c == ' ') c = kEmptyCell;
    }
    grid.rows.push_back(row);
    start = end + 1;
  }
  if (static_cast<int>(grid.rows.size()) != kBoardRows) {
    error = "expected " + std::to_string(kBoardRows) + " rows, found " +
            std::to_string(grid.rows.size());
    return false;
  }
  for (int r = 0; r < kBoardRows; ++r) {
    if (static_cast<int>(grid.rows[r].size()) != kBoardColumns) {
      error = "row " + std::to_string(r + 1) + " has " + std::to_string(grid.rows[r].size()) +
              " cells, expected " + std::to_string(kBoardColumns);
      return false;
    }
  }
  return true;
}

// Ends every row with a newline, including the last, which ParseStageText reads back as the same
// number of rows.
std::string FormatStageText(const StageGrid& grid) {
  std::string text;
  for (const std::string& row : grid.rows) {
    text += row;
    text += '\n';
  }
  return text;
}

// Stops at the first problem and reports only that one. Each row's width is confirmed before its
// cells are indexed, and the goal pairs are compared only after the whole grid has passed. A grid
// accepted here can still be refused by PackStage, which depends on where each object character
// falls in the file.
bool CheckStageGrid(const StageGrid& grid, int stageNo, std::string& error) {
  if (static_cast<int>(grid.rows.size()) != kBoardRows) {
    error = "stage " + std::to_string(stageNo) + ": expected 24 rows";
    return false;
  }
  bool hasGoal = false;
  for (int r = 0; r < kBoardRows; ++r) {
    if (static_cast<int>(grid.rows[r].size()) != kBoardColumns) {
      error = "stage " + std::to_string(stageNo) + ", row " + std::to_string(r + 1) +
              ": expected 32 cells";
      return false;
    }
    for (int c = 0; c < kBoardColumns; ++c) {
      const char cell = grid.rows[r][c];
      if (cell != kEmptyCell && !IsObjectCell(cell)) {
        error = Where(stageNo, r, c) + ": unknown cell character '" + std::string(1, cell) + "'";
        return false;
      }
      // A special goal alone is enough to satisfy this check.
      if (cell == 'g' || cell == 's') hasGoal = true;
      // The ball is placed with its collision box over these four cells on every build.
      if ((r == 20 || r == 21) && (c == 2 || c == 3) && cell != kEmptyCell) {
        // The loop counts from 0 and Where from 1, so the four start cells appear in messages as
        // rows 21 and 22, columns 3 and 4.
        error = Where(stageNo, r, c) + ": the ball's start cells must be empty";
        return false;
      }
    }
  }
  if (!hasGoal) {
    error = "stage " + std::to_string(stageNo) + ": no goal";
    return false;
  }
  // A touch of two goals in one frame clears twice: a stage skipped unplayed and a clear of
  // it reported with time 0.
  for (int r = 0; r < kBoardRows; ++r) {
    for (int c = 0; c < kBoardColumns; ++c) {
      if (!IsGoalCell(grid.rows[r][c])) continue;
      for (int r2 = r; r2 < kBoardRows; ++r2) {
        for (int c2 = 0; c2 < kBoardColumns; ++c2) {
          // Looks at each pair once and never compares a goal with itself: in the same row only
          // columns to the right count. In lower rows every column is needed, as a close goal may
          // lie down and to the left.
          if ((r2 == r && c2 <= c) || !IsGoalCell(grid.rows[r2][c2])) continue;
          if (BallCanTouchBothCells(r, c, r2, c2)) {
            error = Where(stageNo, r2, c2) + ": goal too close to the goal at row " + std::to_string(r + 1) +
                    ", column " + std::to_string(c + 1) + " (the ball could touch both in one frame)";
            return false;
          }
        }
      }
    }
  }
  return true;
}

// Writes each row as its cells plus two line-end bytes, then one end mark: 24 * (32 + 2) + 1 = 817
// bytes. Characters that are not objects are packed as empty without complaint, so unknown ones
// are caught only by calling CheckStageGrid beforehand. On failure the file vector may hold a
// partial stage.
bool PackStage(const StageGrid& grid, int stageNo, std::vector<std::uint8_t>& file,
               std::string& error) {
  if (stageNo < 1 || stageNo > kStageCount) {
    error = "stage number must be 1 to " + std::to_string(kStageCount);
    return false;
  }
  if (static_cast<int>(grid.rows.size()) != kBoardRows) {
    error = "stage " + std::to_string(stageNo) + ": expected 24 rows";
    return false;
  }
  const auto n = static_cast<std::uint8_t>(stageNo);
  file.clear();
  std::uint32_t index = 0;
  for (int r = 0; r < kBoardRows; ++r) {
    const std::string& row = grid.rows[r];
    if (static_cast<int>(row.size()) != kBoardColumns) {
      error = "stage " + std::to_string(stageNo) + ", row " + std::to_string(r + 1) +
              ": expected 32 cells";
      return false;
    }
    // The index runs on through cells and line ends, so it equals the byte's offset in the file,
    // which UnpackStage uses to descramble. Row 2, column 5, both counted from 0, has index 2 * 34
    // + 5 = 73.
    for (int c = 0; c < kBoardColumns; ++c, ++index) {
      std::uint8_t byte = 0;
      if (IsObjectCell(row[c])) {
        byte = static_cast<std::uint8_t>(row[c]);
        // An object character has no substitute, so a clash with the end mark is an error here,
        // whereas an empty cell can switch to another byte that builds nothing.
        if (ScrambleStageByte(byte, index, n) == 0xFF) {
          error = Where(stageNo, r, c) + ": '" + std::string(1, row[c]) +
                  "' cannot be written here (it would end the file); move it one cell";
          return false;
        }
      } else if (!PickByte(". -_~", index, n, byte)) {
        error = Where(stageNo, r, c) + ": no empty byte fits";  // unreachable: bytes differ
        return false;
      }
      file.push_back(ScrambleStageByte(byte, index, n));
    }
    // Line ends are never read as cells: any byte but the end mark will do.
    const char* lineEnds[2] = {"\r\n ", "\n\r "};
    // These two bytes also advance the index; leaving that out would shift the scrambling of every
    // later row.
    for (int k = 0; k < 2; ++k, ++index) {
      std::uint8_t byte = 0;
      if (!PickByte(lineEnds[k], index, n, byte)) {
        error = Where(stageNo, r, kBoardColumns + k) + ": no line-end byte fits";
        return false;
      }
      file.push_back(ScrambleStageByte(byte, index, n));
    }
  }
  // The end mark is written unscrambled. It is unambiguous because every byte before it was
  // checked not to scramble to 0xFF.
  file.push_back(0xFF);
  return true;
}

// The stage number must be the one used for packing, since it takes part in the scrambling. With a
// number in range this succeeds whatever the bytes are, so the result still needs CheckStageGrid.
bool UnpackStage(const std::vector<std::uint8_t>& file, int stageNo, StageGrid& grid,
                 std::string& error) {
  if (stageNo < 1 || stageNo > kStageCount) {
    error = "stage number must be 1 to " + std::to_string(kStageCount);
    return false;
  }
  // Past the text the board reads NUL, which builds nothing: a short file still unpacks.
  std::vector<std::uint8_t> text(kBoardRows * kStageRowStride, 0);
  for (std::size_t i = 0; i < file.size() && i < text.size(); ++i) {
    // The raw byte is compared before descrambling, matching how PackStage writes the mark. Bytes
    // after it, or beyond the board's text, are ignored.
    if (file[i] == 0xFF) break;
    text[i] = DescrambleStageByte(file[i], static_cast<std::uint32_t>(i),
                                  static_cast<std::uint8_t>(stageNo));
  }
  // The grid starts out empty and only object characters are copied in. The different empty bytes
  // PackStage may choose, and NUL, therefore all come back as kEmptyCell.
  grid.rows.assign(kBoardRows, std::string(kBoardColumns, kEmptyCell));
  for (int r = 0; r < kBoardRows; ++r) {
    for (int c = 0; c < kBoardColumns; ++c) {
      // Stepping by the row stride while reading only kBoardColumns cells passes over the line-end
      // bytes.
      const char cell = static_cast<char>(text[r * kStageRowStride + c]);
      if (IsObjectCell(cell)) grid.rows[r][c] = cell;
    }
  }
  return true;
}
