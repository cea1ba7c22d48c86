// fuzz_wav.cpp -- the Windows effects' wav reader on any bytes: whole frames of a format DirectSound
// plays, or a refusal that leaves nothing.
#include <cstdint>
#include <cstdlib>

#include "platform/win32/audio_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WavSound sound;
  const char* error = nullptr;
  if (!DecodeWav(data, size, sound, &error)) {
    if (error == nullptr || !sound.pcm.empty()) std::abort();
    return 0;
  }
  const PcmFormat& f = sound.format;
  if (f.formatTag != 1 || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
      f.blockAlign != f.channels * f.bitsPerSample / 8 || sound.pcm.empty() ||
      sound.pcm.size() % f.blockAlign != 0 || sound.pcm.size() > kWavMaxDataBytes ||
      sound.pcm.size() > size) {
    std::abort();
  }
  return 0;
}
