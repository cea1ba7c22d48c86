// win32/audio_wav.h -- the effects' wav files read into PCM for DirectSound buffers. Plain C++ (no
// Windows header): the fuzzer runs it on the build machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_format.h"

// An effect is a short sound; a file that claims more than this is not one.
inline constexpr std::uint32_t kWavMaxDataBytes = 64u << 20;

struct WavSound {
  PcmFormat format{};
  std::vector<std::uint8_t> pcm;  // whole frames only
};

// A RIFF WAVE file of uncompressed PCM (8 or 16 bits, 1 or 2 channels, a rate DirectSound
// takes): its format and its samples. Chunks it does not know are skipped; a data chunk cut
// short keeps the frames that are there. False, with error naming what is wrong, otherwise.
bool DecodeWav(const std::uint8_t* bytes, std::size_t size, WavSound& out, const char** error);

// The file by its UTF-8 game name (OpenGameFile), then DecodeWav.
bool LoadWavFile(const char* path, WavSound& out, const char** error);
