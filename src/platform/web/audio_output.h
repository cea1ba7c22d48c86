// web/audio_output.h -- the browser's sound output: OpenAL (emscripten's, over Web Audio).
#pragma once

#include "platform/audio_output.h"

// WebHost::Audio: the one output, living as long as the page. The browser lets it sound only
// after the player's first gesture. Runs no worker threads: the frame refills the music.
AudioOutput& GetWebAudioOutput();
