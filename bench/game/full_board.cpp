// full_board.cpp -- the full board and the play logic's frame that the benchmarks time.
#include "full_board.h"

#include <cstring>

#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"

// Writes a stage's text straight into the first stage buffer, builds it as stage 1 and confirms
// that every object came out active. A timed frame lifts the ball first, then steps ball, objects
// and collisions.
bool BuildFullBoard() {
  std::uint8_t* text = g_stageText[0];
  for (int row = 0; row < kBoardRows; ++row) {
    std::memset(text + row * kStageRowStride, "wbg*s"[row % 5], kBoardColumns);
    text[row * kStageRowStride + kBoardColumns] = '\r';
    text[row * kStageRowStride + kBoardColumns + 1] = '\n';
  }
  SetupBallQuads();
  ResetBall();
  g_stageNo = 1;
  BuildBoard();
  int active = 0;
  for (const StageObject& object : g_objects) active += object.active;
  return active == kObjectCount;
}

void KeepBallAboveTheBoard() {
  // Target minus current position puts vertex 0 at (500, -10000) wherever the last step left it.
  TranslateQuad(g_ball, 500.0f - g_ball.vertices[0].x, -10000.0f - g_ball.vertices[0].y, 0.0f);
  g_flightFrames = 0;
}

void StepPlayLogic() {
  StepBall();
  UpdateObjects();
  CheckCollisions();
}

bool StillInPlay() { return g_frameNo == kScenePlay; }
