// play_logic_wasm.cpp -- the play logic's cost per frame in WebAssembly, on the full board that
// play_logic_bench.cpp times natively: a timing loop of its own, since Google Benchmark is not
// built for emscripten here. scripts/bench-web.sh runs it under node beside the native benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "full_board.h"

namespace {

constexpr int kWarmUpFrames = 2000;
constexpr int kFramesPerRepetition = 20000;
constexpr int kRepetitions = 9;

double TimeFrames(int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    KeepBallAboveTheBoard();
    StepPlayLogic();
  }
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / frames;
}

}  // namespace

int main() {
  if (!BuildFullBoard()) {
    std::fprintf(stderr, "the board is not full\n");
    return 1;
  }
  TimeFrames(kWarmUpFrames);
  double perFrame[kRepetitions];
  for (double& ns : perFrame) ns = TimeFrames(kFramesPerRepetition);
  if (!StillInPlay()) {
    std::fprintf(stderr, "the ball touched an object: a score exchange would have run\n");
    return 1;
  }
  std::sort(perFrame, perFrame + kRepetitions);
  // One line: the median, then the fastest and slowest repetition, in nanoseconds a frame.
  std::printf("wasm play logic, full board: median %.0f ns/frame (min %.0f, max %.0f; %d x %d frames)\n",
              perFrame[kRepetitions / 2], perFrame[0], perFrame[kRepetitions - 1], kRepetitions,
              kFramesPerRepetition);
  return 0;
}
