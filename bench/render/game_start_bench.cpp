// game_start_bench.cpp -- the real game on an X display, one renderer after another: time from
// exec to the first play frame, and CPU per frame over ten seconds of idle play.
//
// Needs a display (run it under `xvfb-run -a` or a desktop). Each iteration starts the game in
// a scratch copy of the game directory with present_probe preloaded, which notes the times
// and ends the game. The manual time of an iteration is its start-up; the counters give the
// idle play. QUOLVA_GAME_BINARY names another build of the game to compare with (an older
// one, say); QUOLVA_PROBE_WINDOW shortens the ten seconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct ProbeResult {
  bool ok = false;
  double firstPlayFrameSeconds = 0.0;
  double idleFrames = 0.0;
  double idleSeconds = 0.0;
  double idleCpuSeconds = 0.0;
};

std::string GameBinary() {
  const char* binary = std::getenv("QUOLVA_GAME_BINARY");
  return binary != nullptr ? binary : QUOLVA_GAME_DIR "/quolva";
}

// The game writes its settings into the current directory: give it one of its own.
fs::path MakeScratchGameDir() {
  char pattern[] = "/tmp/quolva-start-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  for (const auto& entry : fs::directory_iterator(QUOLVA_GAME_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "quolva" || name == "TOVA.INI") continue;
    fs::create_symlink(entry.path(), fs::path(pattern) / name);
  }
  return pattern;
}

ProbeResult ReadProbe(const fs::path& path) {
  std::map<std::string, double> values;
  std::ifstream in(path);
  std::string key;
  double value = 0.0;
  while (in >> key >> value) values[key] = value;
  ProbeResult result;
  result.ok = values.count("first_play_frame_seconds") != 0 && values.count("idle_frames") != 0;
  result.firstPlayFrameSeconds = values["first_play_frame_seconds"];
  result.idleFrames = values["idle_frames"];
  result.idleSeconds = values["idle_seconds"];
  result.idleCpuSeconds = values["idle_cpu_seconds"];
  return result;
}

// One run of the game; renderer null: the game's own choice.
ProbeResult RunGameOnce(const char* renderer) {
  const fs::path dir = MakeScratchGameDir();
  if (dir.empty()) return {};
  const fs::path out = dir / "probe.txt";
  const std::string binary = GameBinary();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char execTime[64];
  std::snprintf(execTime, sizeof execTime, "%lld.%09ld", static_cast<long long>(now.tv_sec),
                now.tv_nsec);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LD_PRELOAD", QUOLVA_PRESENT_PROBE, 1);
    setenv("QUOLVA_PROBE_OUT", out.c_str(), 1);
    setenv("QUOLVA_PROBE_EXEC_TIME", execTime, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (renderer != nullptr) {
      setenv("SDL_RENDER_DRIVER", renderer, 1);
    } else {
      unsetenv("SDL_RENDER_DRIVER");
    }
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ProbeResult result;
  if (pid > 0) {
    // The probe ends the game; a game that never gets there is stopped after a minute.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result = ReadProbe(out);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}

void BM_GameOnRenderer(benchmark::State& state, const char* renderer) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run under xvfb-run -a");
    return;
  }
  double cpuSeconds = 0.0;
  double frames = 0.0;
  double seconds = 0.0;
  for (auto _ : state) {
    const ProbeResult run = RunGameOnce(renderer);
    if (!run.ok) {
      const std::string why = run.firstPlayFrameSeconds > 0.0
                                  ? "the game ended before the idle play was measured: "
                                  : "the game never presented a play frame: ";
      state.SkipWithError((why + GameBinary()).c_str());
      return;
    }
    state.SetIterationTime(run.firstPlayFrameSeconds);
    cpuSeconds += run.idleCpuSeconds;
    frames += run.idleFrames;
    seconds += run.idleSeconds;
  }
  state.counters["cpu_ms_per_frame"] = frames > 0.0 ? 1000.0 * cpuSeconds / frames : 0.0;
  state.counters["cpu_percent_of_a_core"] = seconds > 0.0 ? 100.0 * cpuSeconds / seconds : 0.0;
  state.counters["frames_per_second"] = seconds > 0.0 ? frames / seconds : 0.0;
}

// The manual time is exec to the first play frame.
BENCHMARK_CAPTURE(BM_GameOnRenderer, chosen, nullptr)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GameOnRenderer, opengl, "opengl")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GameOnRenderer, software, "software")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
