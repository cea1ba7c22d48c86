// play_logic_bench.cpp -- one play frame's logic, and the whole headless frame, on a board with
// every one of its 768 cells filled.
#include <benchmark/benchmark.h>

#include "app/frame_cycle.h"
#include "full_board.h"
#include "game/board.h"
#include "input/devices.h"
#include "platform/headless/host_input.h"

namespace {

void BM_PlayLogicFullBoard(benchmark::State& state) {
  if (!BuildFullBoard()) {
    state.SkipWithError("the board is not full");
    return;
  }
  for (auto _ : state) {
    KeepBallAboveTheBoard();
    StepPlayLogic();
    benchmark::DoNotOptimize(g_objects);
    benchmark::ClobberMemory();
  }
  if (!StillInPlay()) {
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
  if (!StillInPlay()) {
    state.SkipWithError("the ball touched an object: a score exchange would have run");
  }
}
BENCHMARK(BM_PlayFrameFullBoard);

}  // namespace
