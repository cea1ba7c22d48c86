// sound_bench.cpp -- CPU cost of decoding the music and of refilling one stream segment.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/audio_output.h"
#include "sound/ogg_file_reader.h"
#include "sound/stream_buffer.h"
#include "sound_fixture.h"

namespace {

constexpr std::uint32_t kMusicSeconds = 60;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kBytesPerSecond = kRate * 4;

// A minute of 44.1 kHz stereo, made once per run.
const std::string& MusicPath() {
  static const std::string path = [] {
    std::string p = "/tmp/quolva-bench-music-" + std::to_string(getpid()) + ".ogg";
    if (!WriteTestOgg(p, kMusicSeconds * kRate, 2, kRate)) {
      p.clear();
    }
    return p;
  }();
  return path;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds oggdec -R spends per second of the same music; negative when it cannot run.
double OggdecCpuPerMusicSecond() {
  const double before = ChildrenCpuSeconds();
  const pid_t child = fork();
  if (child < 0) {
    return -1.0;
  }
  if (child == 0) {
    execlp("oggdec", "oggdec", "--quiet", "-R", "-o", "/dev/null", MusicPath().c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1.0;
  }
  return (ChildrenCpuSeconds() - before) / kMusicSeconds;
}

// One second of music per iteration through the game's reader; the counters put the
// reference decoder's cost for the same second beside it.
void BM_DecodeMusicSecond(benchmark::State& state) {
  COggFileReader reader;
  if (MusicPath().empty() || !reader.Open(MusicPath().c_str())) {
    state.SkipWithError("no test music");
    return;
  }
  std::vector<std::uint8_t> second(kBytesPerSecond);
  double cpu = 0.0;
  std::int64_t seconds = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    std::uint32_t got = 0;
    reader.Read(second.data(), kBytesPerSecond, &got);
    benchmark::DoNotOptimize(second.data());
    cpu += ProcessCpuSeconds() - start;
    ++seconds;
    if (got < kBytesPerSecond) {
      state.PauseTiming();
      reader.Seek(0);
      state.ResumeTiming();
    }
  }
  double reference = 0.0;
  for (int run = 0; run < 3; ++run) {
    reference += OggdecCpuPerMusicSecond();
  }
  reference /= 3;
  const double ours = cpu / static_cast<double>(seconds);
  state.counters["ours_cpu_ms"] = ours * 1e3;
  state.counters["oggdec_cpu_ms"] = reference * 1e3;
  state.counters["ratio"] = reference > 0 ? ours / reference : -1.0;
}
BENCHMARK(BM_DecodeMusicSecond)->Unit(benchmark::kMillisecond);

// One segment (3/16 s) decoded into the stream buffer, as the worker does per notification.
void BM_FillSegment(benchmark::State& state) {
  static HeadlessAudioOutput output;
  CDirectSound device;
  auto reader = std::make_shared<COggFileReader>();
  if (MusicPath().empty() || !reader->Open(MusicPath().c_str()) || !device.Create(&output)) {
    state.SkipWithError("no test music");
    return;
  }
  CStreamSoundBuffer stream;
  if (!stream.Create(device, reader) || !stream.Play()) {
    state.SkipWithError("no stream buffer");
    return;
  }
  // No notification arrives (nothing advances the cursor), so the worker sleeps throughout
  // and the benchmark may fill in its place.
  double cpu = 0.0;
  std::int64_t fills = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    stream.FillSegment();
    cpu += ProcessCpuSeconds() - start;
    ++fills;
    // The music's last frame reached: later fills would only write silence.
    if (reader->IsEnd() || reader->Tell() >= reader->GetLength()) {
      state.PauseTiming();
      stream.Play();
      state.ResumeTiming();
    }
  }
  const double segmentSeconds =
      static_cast<double>(stream.GetSegmentSize()) / static_cast<double>(kBytesPerSecond);
  state.counters["segment_ms"] = segmentSeconds * 1e3;
  // Per cent of the segment's play time one fill takes (CPU time of the whole run).
  const double fillSeconds = cpu / static_cast<double>(fills);
  state.counters["fill_cpu_us"] = fillSeconds * 1e6;
  state.counters["percent_of_segment"] = 100.0 * fillSeconds / segmentSeconds;
}
BENCHMARK(BM_FillSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
