// board.h -- the board: a fixed pool of 768 objects built from the current stage's text.
#pragma once

#include <cstdint>

#include "game/quad.h"

inline constexpr int kBoardColumns = 32;
inline constexpr int kBoardRows = 24;
inline constexpr int kObjectCount = kBoardColumns * kBoardRows;
inline constexpr int kCellSize = 32;
inline constexpr int kStageRowStride = 34;  // 32 cells and two line-end bytes
// Every object's collision box: its whole cell.
inline constexpr InsetRect kObjectInsets = {16, 16, 16, 16};

enum ObjectKind : std::int32_t {
  KindFixed = 0,        // obstacle and goal
  KindHorizontal = 1,   // horizontal mover
  KindVertical = 2,     // vertical mover
  KindSpecialGoal = 3,  // skips two stages
};

struct StageObject {
  SpriteQuad quad;
  std::int32_t active;   // 1 while the entry holds an object of the current board
  std::int32_t kind;     // an ObjectKind
  std::int32_t counter;  // belongs to the entry: a rebuild does not reset it
  std::int32_t isGoal;
  InsetRect insets;
};

// All zero at program start; the k-th object in grid order always lands in entry k.
extern StageObject g_objects[kObjectCount];

// First entry whose active is 0, or nullptr when all 768 are active. Does not mark it.
StageObject* AllocObject();

// Scene 311: puts the ball at its start (left 60, bottom 700), frees every entry, fills the
// pool from the text of g_stageNo and sets g_frameNo to 312; last, the proof recorder sees the
// build (a stage's first build begins its record).
void BuildBoard();
