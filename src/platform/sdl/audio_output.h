// sdl/audio_output.h -- the sound output on SDL2_mixer: one device for the music buffers and
// effects.
#pragma once

#include "platform/audio_output.h"

// The program's single SDL output. It lives until the process ends (never destroyed), because
// stream buffers in static storage release their buffers into it during exit.
AudioOutput& GetSdlAudioOutput();
