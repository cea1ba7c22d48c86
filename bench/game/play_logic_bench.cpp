// play_logic_bench.cpp -- one play frame's logic, and the whole headless frame, on a board with
// every one of its 768 cells filled.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/frame_cycle.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "input/devices.h"
#include "platform/headless/host_input.h"

namespace {

// Every cell holds an object, rows cycling through all five kinds, so every per-frame pass
// has movers to move, goals to animate and 768 boxes to test.
void BuildFullBoard() {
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
}

// High above the screen (there is no ceiling) the ball tests every box and touches none.
void KeepBallAboveTheBoard() {
  TranslateQuad(g_ball, 500.0f - g_ball.vertices[0].x, -10000.0f - g_ball.vertices[0].y, 0.0f);
  g_flightFrames = 0;
}

void BM_PlayLogicFullBoard(benchmark::State& state) {
  BuildFullBoard();
  int active = 0;
  for (const StageObject& object : g_objects) active += object.active;
  if (active != kObjectCount) {
    state.SkipWithError("the board is not full");
    return;
  }
  for (auto _ : state) {
    KeepBallAboveTheBoard();
    StepBall();
    UpdateObjects();
    CheckCollisions();
    benchmark::DoNotOptimize(g_objects);
    benchmark::ClobberMemory();
  }
  if (g_frameNo != kScenePlay) {
    state.SkipWithError("the ball touched an object: a score exchange would have run");
  }
}
BENCHMARK(BM_PlayLogicFullBoard);

// The same board through the program's own frame, as the tests and the solver run it: no
// drawing device, the buttons polled from a scripted mouse. Over the logic alone this adds the
// poll, the pop check, the drawing step's counts and digits, the music upkeep and the controls.
void BM_PlayFrameFullBoard(benchmark::State& state) {
  BuildFullBoard();
  static InputScript script;
  ReplaceInputSystem(new ScriptedInputSystem(&script));
  for (auto _ : state) {
    KeepBallAboveTheBoard();
    StepFrame();
    benchmark::DoNotOptimize(g_objects);
    benchmark::ClobberMemory();
  }
  ReleaseInput();
  if (g_frameNo != kScenePlay) {
    state.SkipWithError("the ball touched an object: a score exchange would have run");
  }
}
BENCHMARK(BM_PlayFrameFullBoard);

}  // namespace
