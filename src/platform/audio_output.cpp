// audio_output.cpp -- the output the program entry chose for every sound set-up.
#include "platform/audio_output.h"

AudioOutput* g_pAudioOutput = nullptr;
