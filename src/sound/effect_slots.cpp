// effect_slots.cpp -- the slot table and PlayEffect, the game's one way to make a sound.
#include "sound/effect_slots.h"

EffectPerformance* g_pPerformance = nullptr;
EffectSegment* g_pSegment[kEffectSlotCount] = {};

void PlayEffect(std::int32_t slot) {
  if (g_pPerformance == nullptr || slot < 0 || slot >= kEffectSlotCount ||
      g_pSegment[slot] == nullptr) {
    return;
  }
  // Starting an effect ends the one still sounding; the result is of no interest to the game.
  g_pPerformance->PlaySegment(*g_pSegment[slot]);
}
