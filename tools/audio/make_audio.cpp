// make_audio.cpp -- quolva-audio: writes the music and the three effects into the given directory.
#include <cstdio>
#include <string>

#include "audio_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quolva-audio OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // The chain stops at the first failure, so later sounds are not even synthesized, while files
  // already written stay in place. The directory must exist, since fopen does not create it.
  // Failure here exits with 1, wrong usage with 2.
  const bool ok = WriteWav(dir + kLaunchEffectFile, SynthesizeLaunchEffect(), 1) &&
                  WriteWav(dir + kMissEffectFile, SynthesizeMissEffect(), 1) &&
                  WriteWav(dir + kClearEffectFile, SynthesizeClearEffect(), 1) &&
                  WriteOggVorbis(dir + kMusicFile, SynthesizeMusic());
  if (!ok) {
    std::fprintf(stderr, "quolva-audio: cannot write the sounds into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
