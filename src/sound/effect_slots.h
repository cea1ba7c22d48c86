// effect_slots.h -- the effect slots the game logic plays by number.
#pragma once

#include <cstdint>

#include "platform/audio_effects.h"

inline constexpr std::int32_t kEffectLaunch = 50;  // launch and every bounce that goes on
inline constexpr std::int32_t kEffectMiss = 51;
inline constexpr std::int32_t kEffectClear = 52;
inline constexpr std::int32_t kEffectSlotCount = 53;

// Owned by these globals: made by the sound set-up, deleted and set to null by its release.
// Null (and every slot empty) until the set-up has run, and when it failed.
extern EffectPerformance* g_pPerformance;
extern EffectSegment* g_pSegment[kEffectSlotCount];

// Starts the effect in slot; does nothing without a performance, for an empty slot, or for a
// slot number outside the table.
void PlayEffect(std::int32_t slot);
