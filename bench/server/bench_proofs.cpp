// bench_proofs.cpp -- proofs on the score server: how many the checker verifies a second (the
// whole run's 14, decoded, chained and replayed), and the game's exchanges at 64 clients on a real
// server with and without a stream of proofs being replayed beside them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "load_driver.h"
#include "replay_file.h"
#include "server/proofs/proof_checker.h"
#include "server_process.h"

namespace {

constexpr int kPlayers = 256;
constexpr std::int64_t kExchanges = 6000;
constexpr std::uint16_t kProver = 1;  // the player whose run the proofs are

struct RunProofs {
  std::vector<std::vector<std::uint8_t>> bytes;  // one per stage, as player kProver sends them
  std::string error;
};

// Plays the recorded whole run in the built game directory, the exchanges off, keeping each
// clear's proof; the working directory is put back afterwards.
const RunProofs& Proofs() {
  static const RunProofs proofs = [] {
    RunProofs p;
    Replay replay;
    if (!ReadReplay(QUOLVA_BENCH_SOURCE_DIR "/data/replays/full-run.txt", replay, p.error)) return p;
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(QUOLVA_BENCH_GAME_DIR) != 0) {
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
        p.bytes.back()[4] = kProver;
        p.bytes.back()[5] = 0;
      }
    }
    if (fchdir(here) != 0) p.error = "cannot go back to the working directory";
    close(here);
    if (p.bytes.size() != static_cast<std::size_t>(kLastStage)) p.error = "the run did not clear every stage";
    return p;
  }();
  return proofs;
}

// The checker alone, on this thread: the run's proofs in order, over and over (stage 14's next
// start is stage 1's, so the chain holds), each decoded, chained and replayed.
void BM_ProofsVerified(benchmark::State& state) {
  const RunProofs& proofs = Proofs();
  if (!proofs.error.empty()) {
    state.SkipWithError(proofs.error.c_str());
    return;
  }
  static CProofChecker checker;
  static std::string error;
  static const bool prepared = checker.Prepare(QUOLVA_BENCH_GAME_DIR, &error);
  if (!prepared) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::int64_t checked = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    for (const std::vector<std::uint8_t>& bytes : proofs.bytes) {
      const ProofCheck check = checker.Check(bytes.data(), bytes.size());
      if (!check.proven) {
        state.SkipWithError(check.why);
        return;
      }
      ++checked;
      frames += bytes[10] | bytes[11] << 8;
    }
  }
  state.counters["proofs_per_s"] = benchmark::Counter(static_cast<double>(checked), benchmark::Counter::kIsRate);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProofsVerified)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 clients of stored clears on a real server (SQLite), with range(0) 1: a client sending the
// run's proofs one after another as fast as they are answered, beside them.
void BM_ExchangesBesideProofs(benchmark::State& state) {
  const RunProofs& proofs = Proofs();
  if (!proofs.error.empty()) {
    state.SkipWithError(proofs.error.c_str());
    return;
  }
  const bool withProofs = state.range(0) != 0;
  ScratchDir dir("bench-proofs");
  ServerProcess server;
  std::string why;
  if (!server.Start("sqlite:" + dir.File("scores.db"), dir.File("server.log"), &why,
                    {"--new-ids-per-minute", "0", "--connections-per-address", "0", "--proof-frames-per-minute", "0",
                     "--game-dir", QUOLVA_BENCH_GAME_DIR})) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (DriveLoad(server.port(), 16, kPlayers, HelloRequest).answered != kPlayers) {
    state.SkipWithError("players were not registered");
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> proven{0};
  std::thread prover;
  if (withProofs) {
    prover = std::thread([&] {
      for (std::size_t k = 0; !stop; k = (k + 1) % proofs.bytes.size()) {
        const std::vector<std::uint8_t>& bytes = proofs.bytes[k];
        if (TimedExchange(server.port(), bytes.data(), static_cast<int>(bytes.size()), 2000) >= 0) ++proven;
      }
    });
  }
  LoadResult total;
  const std::int64_t started = NowNs();
  for (auto _ : state) {
    LoadResult load = DriveLoad(server.port(), 64, kExchanges, StoredClearRequests(kPlayers));
    total.seconds += load.seconds;
    total.answered += load.answered;
    total.failed += load.failed;
    total.closedWithoutReply += load.closedWithoutReply;
    total.latencyNs.insert(total.latencyNs.end(), load.latencyNs.begin(), load.latencyNs.end());
  }
  const double seconds = static_cast<double>(NowNs() - started) / 1e9;
  stop = true;
  if (prover.joinable()) prover.join();
  ReportLoad(state, total);
  state.counters["proofs_answered_per_s"] = static_cast<double>(proven.load()) / seconds;
  server.Stop();
}
BENCHMARK(BM_ExchangesBesideProofs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
