// sound_setup.h -- the game's effects and music: set-up, loading, keeping the music going.
#pragma once

#include <cstdint>

// Program entry, before InitDirectSound: opens the effect mixer. Failures show their message
// (caption "ERROR") and the game goes on without effects.
bool InitDirectMusic();

// Initialisation scene: loads a wav file by name from the current directory into a slot.
bool LoadSegment(std::int32_t slot, const char* fileName);

// Program end, after the input release: stops every effect, unloads and releases each slot.
bool UnloadSegments();
bool ReleaseDirectMusic();

// Initialisation scene: a new Ogg reader for the music, made stream buffer entry 0.
bool CreateMusic();

// Play frame: restarts entry 0 from its beginning when it is not playing.
void KeepMusicPlaying();
