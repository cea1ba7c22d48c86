// stage_format.h -- readable stage text <-> scrambled stage file, and the checks a stage must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kEmptyCell = '.';

// A readable stage: 24 rows of 32 cells, row 0 at the top. Cells hold the object characters
// "*wbgs" or kEmptyCell.
struct StageGrid {
  std::vector<std::string> rows;
};

// Parses a readable stage ("." or space empty; LF or CR LF line ends; a final line end is
// optional). Spaces become kEmptyCell. On failure returns false and says why in error.
// Only the shape is checked here; CheckStageGrid checks what the game needs.
bool ParseStageText(const std::string& text, StageGrid& grid, std::string& error);

// The readable form: each row followed by "\n".
std::string FormatStageText(const StageGrid& grid);

// Validates a parsed stage: 24 x 32, only known characters, a goal ("g" or "s"), the
// cells under the ball's start (rows 20-21, columns 2-3) empty, and no two goals the ball
// can touch in one frame. Error names stage, row, column.
bool CheckStageGrid(const StageGrid& grid, int stageNo, std::string& error);

// True when one position of the ball's collision box touches the boxes of both cells.
bool BallCanTouchBothCells(int rowA, int columnA, int rowB, int columnB);

// Writes the scrambled file of stage stageNo (1..14): rows with CR LF, then the 0xFF end mark.
// An empty cell or line end whose first-choice byte would scramble to 0xFF takes another byte
// that the board reads the same way; an object cell that would is rejected (error names it).
bool PackStage(const StageGrid& grid, int stageNo, std::vector<std::uint8_t>& file,
               std::string& error);

// Reads a scrambled file back the way the game does (stops at the first raw 0xFF) and gives
// the readable grid: every byte that builds no object becomes kEmptyCell.
bool UnpackStage(const std::vector<std::uint8_t>& file, int stageNo, StageGrid& grid,
                 std::string& error);
