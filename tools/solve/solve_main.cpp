// solve_main.cpp -- quolva-solve: plays a whole run stage after stage with searched buttons and
// writes the replay that proves every stage can be cleared.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/board.h"
#include "game/progression.h"
#include "game/scene.h"
#include "headless_play.h"
#include "net/score_report.h"
#include "replay_file.h"
#include "stage_search.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quolva-solve GAME_DIR OUT_REPLAY\n"
                         "  GAME_DIR holds Stage/stage1.zq_ ... stage14.zq_ (build/game)\n");
    return 2;
  }
  // The stage files are read relative to the game directory, so the replay path is fixed first.
  std::string out = argv[2];
  if (out.empty() || out[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      std::perror("getcwd");
      return 1;
    }
    out = std::string(cwd) + "/" + out;
  }
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  StartHeadlessRun();
  Replay replay;
  std::string report;
  bool shortcutsMissing = false;
  // Where each stage began, so a stage that cannot be cleared from the state the last one left
  // (the aim, the ball's flight carry over a clear) sends the search back for another way
  // through the stage before it.
  struct StageStart {
    GameSnapshot game;
    std::size_t buttons = 0, clears = 0, report = 0;
  };
  std::vector<StageStart> starts(kLastStage + 1);
  int rerolls[kLastStage + 1] = {};
  int backtracks = 0;
  constexpr int kMostBacktracks = 12;
  for (int stage = 1; stage <= kLastStage; ++stage) {
    if (g_stageNo != stage || g_frameNo != kScenePlay) {
      std::fprintf(stderr, "quolva-solve: expected to play stage %d, the run is at stage %d\n", stage, g_stageNo);
      return 1;
    }
    SaveGame(starts[stage].game);
    starts[stage].buttons = replay.buttons.size();
    starts[stage].clears = replay.clears.size();
    starts[stage].report = report.size();
    const std::uint32_t reroll = static_cast<std::uint32_t>(rerolls[stage]);
    auto seed = [&](std::uint32_t base, std::uint32_t k) {
      return reroll == 0 ? base + static_cast<std::uint32_t>(stage) * 16 + k
                         : 0x5EEDB000u + static_cast<std::uint32_t>(stage) * 256 + reroll * 8 + k + (base & 0x8000u) / 0x1000u;
    };
    // Most stages fall to a narrow search; the hard ones get wider ones before giving up.
    std::vector<std::uint8_t> buttons;
    bool found = false;
    double closest = 0;
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
      SearchLimits limits;
      limits.rounds <<= attempt;
      found = SearchStage(seed(0x5EED0000u, static_cast<std::uint32_t>(attempt)), limits, buttons, &closest);
    }
    // A stage can begin badly: the aim the last clear left may send the ball straight into an
    // obstacle. A player turns the aim over a few failed tries; so may the search.
    bool withMisses = false;
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
      SearchLimits limits;
      limits.rounds <<= 1;
      limits.allowMisses = withMisses = true;
      found = SearchStage(seed(0x5EED4000u, static_cast<std::uint32_t>(attempt)), limits, buttons, &closest);
    }
    if (!found && stage > 1 && backtracks < kMostBacktracks) {
      std::fprintf(stderr, "quolva-solve: no way through stage %d from here (closest %.0f px); another way through stage %d\n",
                   stage, closest, stage - 1);
      ++backtracks;
      ++rerolls[stage - 1];
      const StageStart& back = starts[stage - 1];
      RestoreGame(back.game);
      replay.buttons.resize(back.buttons);
      replay.clears.resize(back.clears);
      report.resize(back.report);
      stage -= 2;
      continue;
    }
    if (!found) {
      std::fprintf(stderr, "quolva-solve: no way through stage %d was found (closest %.0f px)\n", stage, closest);
      return 1;
    }
    // A very long way usually means the search wandered: a few fresh seeds often do better.
    for (int retry = 0; retry < 3 && buttons.size() > 1000; ++retry) {
      std::vector<std::uint8_t> other;
      SearchLimits limits;
      limits.allowMisses = withMisses;
      if (SearchStage(seed(0x5EED8000u, static_cast<std::uint32_t>(retry)), limits, other) &&
          other.size() < buttons.size()) {
        buttons = std::move(other);
      }
    }
    // A special goal must be worth its risk, so it has to be reachable too: searched from the
    // same start, reported, but not taken (the replay clears every stage in turn).
    char shortcut[48] = "";
    bool hasSpecial = false;
    for (const StageObject& o : g_objects) hasSpecial = hasSpecial || (o.active != 0 && o.kind == KindSpecialGoal);
    if (hasSpecial) {
      std::vector<std::uint8_t> skip;
      SearchLimits limits;
      limits.rounds *= 2;
      if (SearchStage(0x5C0F0000u + static_cast<std::uint32_t>(stage), limits, skip, nullptr, true)) {
        std::snprintf(shortcut, sizeof shortcut, ", shortcut in %zu frames", skip.size());
      } else {
        std::snprintf(shortcut, sizeof shortcut, ", shortcut NOT FOUND");
        shortcutsMissing = true;
      }
    }

    // Play the found frames for real; the last one must be the clear.
    FrameOutcome outcome = FrameOutcome::Nothing;
    for (std::uint8_t b : buttons) {
      replay.buttons.push_back(b);
      outcome = RunHeadlessFrame(b);
    }
    if (outcome != FrameOutcome::Clear) {
      std::fprintf(stderr, "quolva-solve: stage %d's solution did not replay to a clear\n", stage);
      return 1;
    }
    replay.clears.push_back({g_clearedStage, g_clearTime, g_nextStage, replay.buttons.size() - 1});
    char line[128];
    std::snprintf(line, sizeof line, "stage %2d: %4zu frames, clear time %d%s\n", stage, buttons.size(), g_clearTime,
                  shortcut);
    std::fputs(line, stdout);
    report += line;
    replay.buttons.push_back(0);  // the build frame of the next board
    RunHeadlessFrame(0);
  }
  if (g_stageNo != 1) {
    std::fprintf(stderr, "quolva-solve: the run did not wrap to stage 1\n");
    return 1;
  }
  const std::string header =
      "Whole-run replay written by quolva-solve: every stage cleared in turn from a fresh run.\n"
      "Records: 'frames COUNT BUTTONS' (BUTTONS: 1 left, 2 right, 4 middle held) and\n"
      "'clear STAGE TIME NEXT' after the frame that touched the goal. Frames start with the\n"
      "first play frame and include the build frame after every clear and every miss.\n" + report;
  if (!WriteReplay(out, replay, header)) {
    std::fprintf(stderr, "quolva-solve: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%zu frames in all\n", replay.buttons.size());
  if (shortcutsMissing) {
    std::fprintf(stderr, "quolva-solve: a special goal could not be reached (see above)\n");
    return 1;
  }
  return 0;
}
