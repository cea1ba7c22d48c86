// audio_format.h -- the PCM format record a sound source delivers and an output buffer plays.
#pragma once

#include <cstdint>

// Field order and widths of the classic wave-format record: tag 1 = PCM, interleaved channels.
struct PcmFormat {
  std::uint16_t formatTag;
  std::uint16_t channels;
  std::uint32_t samplesPerSec;
  std::uint32_t avgBytesPerSec;
  std::uint16_t blockAlign;
  std::uint16_t bitsPerSample;
};
