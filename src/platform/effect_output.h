// effect_output.h -- what the game needs of the effect mixer: play a loaded effect.
#pragma once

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
};
