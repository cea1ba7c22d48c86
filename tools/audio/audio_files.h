// audio_files.h -- the music and the three effects: their file names, lengths and synthesis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/stream_buffer.h"

inline constexpr int kSampleRate = 44100;
inline constexpr char kMusicFile[] = "ケポ_ス.ogg";
inline constexpr char kLaunchEffectFile[] = "ケポ_ジ.wav";  // launch and bounce
inline constexpr char kMissEffectFile[] = "ケポ_オ.wav";
inline constexpr char kClearEffectFile[] = "ケポ_ク.wav";

// The game streams the music in segments and pads the last one with silence before every
// restart, so the tune is a whole number of them long: no hole at the loop.
inline constexpr std::int64_t kMusicSegmentFrames = StreamSegmentBytes(4, kSampleRate) / 4;  // stereo 16-bit

// 32 bars of 4/4 near 120 beats a minute (about 64 seconds), the length rounded to whole
// segments and the beat stretched to fit, so the restart lands on the bar line.
inline constexpr int kMusicBars = 32;
inline constexpr std::int64_t kMusicFrames =
    (static_cast<std::int64_t>(kMusicBars) * 4 * 60 * kSampleRate / 120 + kMusicSegmentFrames / 2) /
    kMusicSegmentFrames * kMusicSegmentFrames;

// Peaks as fractions of full scale. The game adds the effects to the music at full volume, so
// the music's peak and the loudest effect's together stay under full scale (-1.4 dBFS, room
// for the encoder's overshoot), and every effect still peaks above the music to be heard.
inline constexpr double kMusicPeak = 0.40;
inline constexpr double kEffectPeak = 0.45;

// Interleaved stereo 16-bit samples, kMusicFrames frames.
std::vector<std::int16_t> SynthesizeMusic();

// Mono 16-bit samples of each effect, faded in and out so they start and end at rest.
std::vector<std::int16_t> SynthesizeLaunchEffect();
std::vector<std::int16_t> SynthesizeMissEffect();
std::vector<std::int16_t> SynthesizeClearEffect();

// File writers; false on any I/O or encoder error.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels);
bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& stereo);
