// ogg_decoders_bench.cpp -- the game's music decoded whole by each Vorbis decoder the reader can
// be built on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "sound/ogg_decoder.h"
#include "sound/ogg_file_reader.h"
#include "sound/stream_buffer.h"

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Open, then every frame, in the stream worker's step (one segment, 3/16 s of 44.1 kHz stereo).
void BM_DecodeGameMusic(benchmark::State& state, std::unique_ptr<COggDecoder> (*create)()) {
  const std::string path = std::string(QUOLVA_GAME_DIR) + "/" + kMusicFileName;
  std::vector<std::uint8_t> segment;
  std::int64_t frames = 0;
  long rate = 0;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    OggFileSource source;
    std::unique_ptr<COggDecoder> decoder = create();
    if (!OpenOggFileSource(path.c_str(), &source) || !decoder->Open(source)) {
      state.SkipWithError("the game's music does not open (build quolva_sounds)");
      return;
    }
    const OggStreamInfo info = decoder->GetInfo();
    rate = info.rate;
    segment.resize(StreamSegmentBytes(static_cast<std::uint32_t>(info.channels * 2),
                                      static_cast<std::uint32_t>(info.rate)));
    for (long n; (n = decoder->Read(segment.data(), static_cast<int>(segment.size()))) > 0;) {
      frames += n / (info.channels * 2);
    }
    benchmark::DoNotOptimize(segment.data());
  }
  // CPU time, not wall time: the machine is shared. What one second of music costs, and how
  // many seconds of music one second of CPU decodes.
  const double cpu = ProcessCpuSeconds() - cpuStart;
  const double musicSeconds =
      static_cast<double>(frames) / static_cast<double>(rate > 0 ? rate : 1);
  state.counters["cpu_ms_per_music_s"] = musicSeconds > 0 ? cpu * 1e3 / musicSeconds : -1.0;
  state.counters["music_s_per_cpu_s"] = cpu > 0 ? musicSeconds / cpu : -1.0;
}
BENCHMARK_CAPTURE(BM_DecodeGameMusic, libvorbisfile, &CreateVorbisFileDecoder)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeGameMusic, stb_vorbis, &CreateStbVorbisDecoder)
    ->Unit(benchmark::kMillisecond);

}  // namespace
