// proof_replay_bench.cpp -- the cost of checking a proof: decoding its bytes and replaying it
// through the program's own frame, for each stage's proof of the recorded whole run (stage 14's
// is the longest: 1455 play frames and a miss).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "proof/proof_format.h"
#include "proof/proof_replay.h"
#include "replay_file.h"

namespace {

struct RunProofs {
  std::vector<std::vector<std::uint8_t>> bytes;  // one per stage, in stage order
  std::string error;
};

// Plays the recorded whole run in the built game directory with the score exchanges off,
// keeping each clear's proof, then readies the replays.
const RunProofs& Proofs() {
  static const RunProofs proofs = [] {
    RunProofs p;
    Replay replay;
    if (!ReadReplay(QUOLVA_BENCH_SOURCE_DIR "/data/replays/full-run.txt", replay, p.error)) {
      return p;
    }
    if (chdir(QUOLVA_BENCH_GAME_DIR) != 0) {
      p.error = "cannot enter " QUOLVA_BENCH_GAME_DIR;
      return p;
    }
    g_reportScores = false;
    StartHeadlessRun();
    std::size_t nextClear = 0;
    for (std::size_t i = 0; i < replay.buttons.size(); ++i) {
      RunHeadlessFrame(replay.buttons[i]);
      if (nextClear < replay.clears.size() && replay.clears[nextClear].frame == i) {
        ++nextClear;
        p.bytes.emplace_back(g_clearProof, g_clearProof + g_clearProofLength);
      }
    }
    int missing = 0;
    if (p.bytes.size() != static_cast<std::size_t>(kLastStage)) {
      p.error = "the run did not clear every stage";
    } else if (!PrepareProofReplays(&missing)) {
      p.error = "stage " + std::to_string(missing) + " did not load";
    }
    return p;
  }();
  return proofs;
}

void BM_ReplayProof(benchmark::State& state) {
  const RunProofs& proofs = Proofs();
  if (!proofs.error.empty()) {
    state.SkipWithError(proofs.error.c_str());
    return;
  }
  const std::vector<std::uint8_t>& bytes = proofs.bytes[state.range(0) - 1];
  const auto proof = std::make_unique<Proof>();
  if (DecodeProof(bytes.data(), bytes.size(), proof.get()) != ProofError::kNone) {
    state.SkipWithError("the proof does not decode");
    return;
  }
  for (auto _ : state) {
    const ReplayVerdict verdict = ReplayProof(*proof);
    if (verdict.outcome != ReplayOutcome::kProven) {
      state.SkipWithError(DescribeReplayOutcome(verdict.outcome));
      return;
    }
    benchmark::DoNotOptimize(verdict.clearTime);
  }
  state.SetItemsProcessed(state.iterations());  // items: proofs
  state.counters["proof_bytes"] = static_cast<double>(bytes.size());
  state.counters["play_frames"] = proof->frameCount;
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(proof->frameCount) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayProof)
    ->ArgName("stage")
    ->DenseRange(1, kLastStage)
    ->Unit(benchmark::kMicrosecond);

void BM_DecodeProof(benchmark::State& state) {
  const RunProofs& proofs = Proofs();
  if (!proofs.error.empty()) {
    state.SkipWithError(proofs.error.c_str());
    return;
  }
  const std::vector<std::uint8_t>& bytes = proofs.bytes[kLastStage - 1];
  const auto proof = std::make_unique<Proof>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeProof(bytes.data(), bytes.size(), proof.get()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeProof);

}  // namespace
