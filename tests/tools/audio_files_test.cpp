// audio_files_test.cpp -- the built music decodes to its length; the effects are clean PCM WAVs.
#include "audio_files.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sound/stream_buffer.h"
#include "tools_test_paths.h"

namespace {

TEST(MusicFile, DecodesToItsStatedLengthAndLoopsWithoutAClick) {
  const std::string path = GamePath(kMusicFile);
  OggVorbis_File vf;
  ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0) << path;
  EXPECT_NE(ov_seekable(&vf), 0);
  const vorbis_info* vi = ov_info(&vf, -1);
  ASSERT_NE(vi, nullptr);
  const vorbis_info copy = *vi;
  const vorbis_info* info = &copy;
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->rate, kSampleRate);
  EXPECT_EQ(ov_pcm_total(&vf, -1), kMusicFrames);
  const double seconds = static_cast<double>(kMusicFrames) / kSampleRate;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 120.0);
  // Decoding the whole stream gives every frame and real sound, not silence.
  char buffer[8192];
  std::vector<std::int16_t> left;
  int section = 0;
  int peak = 0;
  for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
    for (long i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    for (long i = 0; i < got / 2; i += 2) left.push_back(samples[i]);
  }
  ov_clear(&vf);
  ASSERT_EQ(static_cast<std::int64_t>(left.size()), kMusicFrames);
  EXPECT_GT(peak, 8000);
  // The game's stream buffer pads a last partial segment with silence before the restart: the
  // tune must fill whole segments of the format it is played in, or every loop has a hole.
  const auto frameBytes = static_cast<std::uint32_t>(2 * info->channels);
  const std::int64_t segmentFrames = StreamSegmentBytes(frameBytes, static_cast<std::uint32_t>(info->rate)) / frameBytes;
  ASSERT_GT(segmentFrames, 0);
  EXPECT_EQ(static_cast<std::int64_t>(left.size()) % segmentFrames, 0)
      << left.size() << " frames leave " << segmentFrames - static_cast<std::int64_t>(left.size()) % segmentFrames
      << " frames of silence at every restart";
  // The game restarts the music when it ends: the jump from the last sample back to the first
  // must look like any ordinary step of the waveform, not a click.
  std::vector<int> steps;
  for (std::size_t i = 0; i + 1 < left.size(); i += 5) steps.push_back(std::abs(left[i + 1] - left[i]));
  std::sort(steps.begin(), steps.end());
  EXPECT_LE(std::abs(left.front() - left.back()), steps[steps.size() * 99 / 100]);
}

struct Wav {
  int channels = 0, rate = 0, bits = 0, format = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
         static_cast<std::uint8_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8);
}

// Walks the RIFF chunks the way a loader would; false on anything malformed.
bool ReadWav(const std::string& path, Wav& wav) {
  std::ifstream in(path, std::ios::binary);
  const std::string s(std::istreambuf_iterator<char>(in), {});
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0 || Le32(s, 4) != s.size() - 8) {
    return false;
  }
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= s.size();) {
    const std::uint32_t size = Le32(s, at + 4);
    if (size > s.size() - at - 8) return false;
    if (s.compare(at, 4, "fmt ") == 0 && size >= 16) {
      wav.format = Le16(s, at + 8);
      wav.channels = Le16(s, at + 10);
      wav.rate = static_cast<int>(Le32(s, at + 12));
      wav.bits = Le16(s, at + 22);
      haveFormat = true;
    } else if (s.compare(at, 4, "data") == 0 && haveFormat) {
      for (std::size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<std::int16_t>(Le16(s, at + 8 + i)));
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

TEST(EffectFiles, AreShortClickFree16BitPcmAndDifferent) {
  std::vector<std::vector<std::int16_t>> seen;
  for (const char* name : {kLaunchEffectFile, kMissEffectFile, kClearEffectFile}) {
    Wav wav;
    ASSERT_TRUE(ReadWav(GamePath(name), wav)) << name;
    EXPECT_EQ(wav.format, 1) << name;
    EXPECT_EQ(wav.bits, 16) << name;
    EXPECT_EQ(wav.rate, kSampleRate) << name;
    ASSERT_GE(wav.channels, 1);
    const double seconds = static_cast<double>(wav.samples.size()) / wav.channels / kSampleRate;
    EXPECT_GT(seconds, 0.05) << name;
    EXPECT_LT(seconds, 1.5) << name;
    // Starts and ends at rest: a jump from silence would click.
    ASSERT_FALSE(wav.samples.empty());
    EXPECT_LT(std::abs(wav.samples.front()), 200) << name;
    EXPECT_LT(std::abs(wav.samples.back()), 200) << name;
    int peak = 0;
    for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 10000) << name << " is too quiet";
    EXPECT_LT(peak, 32767) << name << " clips";
    for (const auto& other : seen) EXPECT_NE(other, wav.samples) << name;
    seen.push_back(wav.samples);
  }
}

int MusicPeak() {
  OggVorbis_File vf;
  if (ov_fopen(GamePath(kMusicFile).c_str(), &vf) != 0) return -1;
  char buffer[8192];
  int section = 0, peak = 0;
  for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
    for (long i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  ov_clear(&vf);
  return peak;
}

// The game adds an effect to the music at full volume: the two peaks together stay under full
// scale with a decibel to spare (as decoded, the encoder's overshoot included), and every
// effect peaks above the music so it is heard over it.
TEST(SoundLevels, MusicPlusTheLoudestEffectStaysBelowFullScaleAndEffectsRiseAboveTheMusic) {
  const int music = MusicPeak();
  ASSERT_GT(music, 0);
  int loudest = 0;
  for (const char* name : {kLaunchEffectFile, kMissEffectFile, kClearEffectFile}) {
    Wav wav;
    ASSERT_TRUE(ReadWav(GamePath(name), wav)) << name;
    int peak = 0;
    for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, music) << name << " would be lost under the music";
    loudest = std::max(loudest, peak);
  }
  const double sumDbfs = 20 * std::log10((music + loudest) / 32768.0);
  EXPECT_LT(sumDbfs, -1.0) << "music peak " << music << " + effect peak " << loudest;
}

}  // namespace
