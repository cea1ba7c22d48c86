// audio_wave_file.h -- the PCM inside a RIFF/WAVE file's bytes, for an output that plays the
// effects from their files itself (the browser's OpenAL, Windows' DirectSound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_format.h"

// Where a wave file's sound lies in its bytes.
struct WaveFileSound {
  PcmFormat format{};
  std::size_t dataOffset = 0;  // the first byte of the "data" chunk's samples
  std::uint32_t dataBytes = 0;  // whole frames only
};

// Reads the header of a whole wave file in memory: plain PCM ("fmt " tag 1), 1 or 2 channels of
// 8 or 16 bits, its "data" chunk inside the bytes and holding at least one frame. False, with why
// in error (size bytes, its NUL included), for anything else: a file cut short, a chunk that
// claims more than there is, a format the outputs cannot play.
bool ReadWaveFile(const std::uint8_t* bytes, std::size_t size, WaveFileSound& sound, char* error,
                  std::size_t errorSize);

// An effect is a short sound (the game's are a few kilobytes); a larger file is not one.
inline constexpr std::size_t kMaxEffectFileBytes = std::size_t{16} << 20;

// An effect file by its UTF-8 game name (OpenGameFile), read whole into bytes and then as above
// (sound.dataOffset is into bytes). False, with why in error, also when it cannot be read or
// holds more than kMaxEffectFileBytes.
bool LoadWaveFile(const char* path, std::vector<std::uint8_t>& bytes, WaveFileSound& sound,
                  char* error, std::size_t errorSize);
