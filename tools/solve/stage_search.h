// stage_search.h -- finds mouse buttons that clear the current stage through a plain goal.
#pragma once

#include <cstdint>
#include <vector>

struct SearchLimits {
  int beamWidth = 160;
  int expansions = 12;
  int maxFrames = 4000;
};

// Searches from the current game state (a play frame of the stage about to be played) for a
// button sequence whose last frame clears the stage by one goal without a miss or a special
// goal on the way. Seeded, so the same stages give the same answer. The game state is left
// as it was on entry. False when nothing was found within the limits.
bool SearchStage(std::uint32_t seed, const SearchLimits& limits, std::vector<std::uint8_t>& buttons);
