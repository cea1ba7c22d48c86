// board.cpp -- the object pool and the board builder that fills it from the stage text.
#include "game/board.h"

#include "game/ball.h"
#include "game/progression.h"
#include "game/proof_recorder.h"
#include "game/scene.h"
#include "game/stage_files.h"

StageObject g_objects[kObjectCount] = {};

namespace {

constexpr float kBallStartLeft = 60.0f;
constexpr float kBallStartBottom = 700.0f;

struct CellKind {
  char character;
  std::int32_t kind;
  std::int32_t isGoal;
  float cellLeft;  // every object comes from the top row of the sprite sheet
};

constexpr CellKind kCellKinds[] = {
    {'*', KindFixed, 0, 8.0f},        {'b', KindVertical, 0, 4.0f},    {'g', KindFixed, 1, 38.0f},
    {'s', KindSpecialGoal, 1, 12.0f}, {'w', KindHorizontal, 0, 16.0f},
};

const CellKind* FindCellKind(std::uint8_t character) {
  for (const CellKind& cell : kCellKinds) {
    if (static_cast<std::uint8_t>(cell.character) == character) {
      return &cell;
    }
  }
  return nullptr;
}

void PlaceBallAtStart() {
  const float left = g_ball.vertices[0].x;
  const float bottom = g_ball.vertices[2].y;
  TranslateQuad(g_ball, kBallStartLeft - left, kBallStartBottom - bottom, 0.0f);
}

}  // namespace

StageObject* AllocObject() {
  for (StageObject& object : g_objects) {
    if (object.active == 0) {
      return &object;
    }
  }
  return nullptr;
}

void BuildBoard() {
  const SpriteQuad unplacedBall = g_ball;
  PlaceBallAtStart();
  for (StageObject& object : g_objects) {
    object.active = 0;
  }
  const std::uint8_t* text = g_stageText[g_stageNo - 1];
  for (int row = 0; row < kBoardRows; ++row) {
    for (int column = 0; column < kBoardColumns; ++column) {
      const CellKind* cell = FindCellKind(text[row * kStageRowStride + column]);
      if (cell == nullptr) {
        continue;
      }
      StageObject* object = AllocObject();
      if (object == nullptr) {
        continue;  // one cell per entry: cannot happen, the pool has room for a full board
      }
      // The counter stays: the entry's motion carries on from the previous attempt.
      object->active = 1;
      object->kind = cell->kind;
      object->isGoal = cell->isGoal;
      object->insets = kObjectInsets;
      const float x = static_cast<float>(column * kCellSize);
      const float y = static_cast<float>(row * kCellSize);
      SetupQuad(object->quad, 255, x, y, x + kCellSize, y + kCellSize, cell->cellLeft, 0.0f,
                cell->cellLeft + 4.0f, 4.0f);
    }
  }
  g_frameNo = kScenePlay;
  RecordBoardBuilt(unplacedBall);
}
