// sound_setup.h -- the game's effects and music: set-up, loading, keeping the music going.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_effects.h"

// The mixer's output routes. The effects play on the performance's own route; the two extra
// routes exist for the set-up and shutdown order only.
struct EffectAudioPath {};

// Loads effect files by name from its search directory.
class EffectLoader {
 public:
  bool SetSearchDirectory(const char* directory);
  // A relative name is looked up in the search directory; null when it cannot be loaded.
  std::unique_ptr<EffectSegment> LoadSegment(const char* fileName);

 private:
  std::string m_directory;
};

// Made by InitDirectMusic, deleted and set to null by ReleaseDirectMusic; null when set-up
// failed before them.
extern EffectAudioPath* g_pDefaultAudioPath;
extern EffectAudioPath* g_pAudioPath1;
extern EffectAudioPath* g_pAudioPath2;
extern EffectLoader* g_pLoader;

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
