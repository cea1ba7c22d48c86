// whole_run_proofs.cpp -- the proofs the game's recorder writes while the recorded whole run
// plays headless, one file a clear (stage-1.proof ... stage-14.proof, the bytes a score server
// keeps and serves), for the browser test to watch.
// Usage: whole_run_proofs GAME_DIR REPLAY OUT_DIR
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/ball.h"
#include "game/board.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "net/score_endpoint.h"
#include "replay_file.h"
#include "support/scratch_dir.h"

namespace {

bool WriteProof(const std::filesystem::path& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(g_clearProof, 1, static_cast<std::size_t>(g_clearProofLength),
                                   out) == static_cast<std::size_t>(g_clearProofLength);
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: whole_run_proofs GAME_DIR REPLAY OUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path game = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[3]);
  Replay replay;
  std::string error;
  if (!ReadReplay(argv[2], replay, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  std::error_code fsError;
  fs::create_directories(out, fsError);
  ScratchWorkingDir dir("whole-run-proofs");
  if (fsError || !dir.Ok()) {
    std::fprintf(stderr, "cannot make %s or a scratch directory\n", out.c_str());
    return 1;
  }
  fs::copy(game / "Stage", dir.File("Stage"), fs::copy_options::recursive, fsError);
  if (fsError) {
    std::fprintf(stderr, "%s: %s\n", (game / "Stage").c_str(), fsError.message().c_str());
    return 1;
  }
  // As a freshly started program: the pool's counters and the control flags at their start.
  std::memset(g_objects, 0, sizeof g_objects);
  g_ballFast = false;
  g_mouseLeft = g_mouseRight = g_mouseMiddle = false;
  StartHeadlessRun();
  std::size_t nextClear = 0;
  for (std::size_t i = 0; i < replay.buttons.size(); ++i) {
    RunHeadlessFrame(replay.buttons[i]);
    if (nextClear == replay.clears.size() || replay.clears[nextClear].frame != i) continue;
    const int stage = replay.clears[nextClear++].stage;
    const fs::path path = out / ("stage-" + std::to_string(stage) + ".proof");
    if (g_clearProofLength == 0 || !WriteProof(path)) {
      std::fprintf(stderr, "no proof of stage %d written to %s\n", stage, path.c_str());
      return 1;
    }
  }
  if (nextClear != replay.clears.size()) {
    std::fprintf(stderr, "the run cleared %zu of its %zu stages\n", nextClear,
                 replay.clears.size());
    return 1;
  }
  return 0;
}
