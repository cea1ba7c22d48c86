// win32/audio_output.h -- the sound output on DirectSound 8: looping buffers whose position
// notifications wake the stream buffers' workers, and the effects as buffers of their own.
#pragma once

#include "platform/audio_output.h"

// The program's single output (Win32Host::Audio). Where DirectSound finds no device it says so
// once, in a box, and hands out a silent output instead: the game runs on without sound and
// without the sound set-up's own failure messages. Lives until the process ends: stream buffers
// in static storage release their buffers into it during exit.
AudioOutput& GetWin32AudioOutput();
