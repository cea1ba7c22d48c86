// fuzz_wave_file.cpp -- the wave file reader on any bytes: the sound it finds lies inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/audio_wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WaveFileSound sound;
  char error[128];
  if (!ReadWaveFile(data, size, sound, error, sizeof error)) return 0;
  if (sound.dataOffset > size || sound.dataBytes > size - sound.dataOffset ||
      sound.format.blockAlign == 0 || sound.dataBytes % sound.format.blockAlign != 0) {
    std::abort();
  }
  return 0;
}
