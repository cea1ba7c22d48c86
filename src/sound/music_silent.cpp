// music_silent.cpp -- the music where no Vorbis decoder is built in: none, and nothing to say so.
#include "sound/sound_setup.h"

bool CreateMusic() { return false; }

void KeepMusicPlaying() {}
