// audio_files.h -- the music and the three effects: their file names, lengths and synthesis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSampleRate = 44100;
inline constexpr char kMusicFile[] = "ケポ_ス.ogg";
inline constexpr char kLaunchEffectFile[] = "ケポ_ジ.wav";  // launch and bounce
inline constexpr char kMissEffectFile[] = "ケポ_オ.wav";
inline constexpr char kClearEffectFile[] = "ケポ_ク.wav";

// 32 bars of 4/4 at 120 beats a minute: 64 seconds, so the restart lands on the bar line.
inline constexpr int kMusicBars = 32;
inline constexpr int kMusicBeatsPerMinute = 120;
inline constexpr std::int64_t kMusicFrames =
    static_cast<std::int64_t>(kMusicBars) * 4 * 60 * kSampleRate / kMusicBeatsPerMinute;

// Interleaved stereo 16-bit samples, kMusicFrames frames.
std::vector<std::int16_t> SynthesizeMusic();

// Mono 16-bit samples of each effect, faded in and out so they start and end at rest.
std::vector<std::int16_t> SynthesizeLaunchEffect();
std::vector<std::int16_t> SynthesizeMissEffect();
std::vector<std::int16_t> SynthesizeClearEffect();

// File writers; false on any I/O or encoder error.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels);
bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& stereo);
