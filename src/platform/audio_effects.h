// audio_effects.h -- what the game needs of the effect mixer: play a loaded effect.
#pragma once

#include <cstdint>

// One effect loaded from a wav file. The concrete mixer decides what it holds.
class EffectSegment {
 public:
  virtual ~EffectSegment() = default;
};

// The mixer that plays effects. Starting an effect ends the one still sounding, so at most one
// effect is heard at a time.
class EffectPerformance {
 public:
  virtual ~EffectPerformance() = default;
  virtual bool PlaySegment(EffectSegment& segment) = 0;

  // Set-up and shutdown steps of the sound set-up; a mixer with nothing to do there succeeds.
  // Makes a loaded effect ready to play.
  virtual bool Download(EffectSegment& /*segment*/) { return true; }
  // Ends every effect at once.
  virtual bool StopAll() { return true; }
  // Lets go of what Download prepared; the segment itself stays with its owner.
  virtual bool Unload(EffectSegment& /*segment*/) { return true; }
  // Volume of everything played, hundredths of a dB (0 = no attenuation).
  virtual bool SetMasterVolume(std::int32_t /*volume*/) { return true; }
  // Last call before the performance is deleted: nothing sounds afterwards.
  virtual bool CloseDown() { return true; }
};
