// audio_wave_file.h -- the PCM inside a RIFF/WAVE file's bytes, for an output that mixes its
// effects itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio_format.h"

// Where a wave file's sound lies in its bytes.
struct WaveFileSound {
  PcmFormat format{};
  std::size_t dataOffset = 0;  // the first byte of the "data" chunk's samples
  std::uint32_t dataBytes = 0;  // whole frames only
};

// Reads the header of a whole wave file in memory: plain PCM ("fmt " tag 1), 1 or 2 channels of
// 8 or 16 bits, its "data" chunk inside the bytes. False, with why in error (size bytes, its NUL
// included), for anything else: a file cut short, a chunk that claims more than there is, a
// format the outputs cannot play.
bool ReadWaveFile(const std::uint8_t* bytes, std::size_t size, WaveFileSound& sound, char* error,
                  std::size_t errorSize);
