// stage_search.h -- finds mouse buttons that clear the current stage through a plain goal.
#pragma once

#include <cstdint>
#include <vector>

struct SearchLimits {
  int rounds = 400;         // archive rounds before giving up
  int picksPerRound = 32;   // most promising cells tried each round (plus half as many at random)
  int runsPerPick = 4;      // random button runs tried from each pick
  int maxFrames = 3000;     // longest solution considered
  // A miss rebuilds the stage with the aim and the flight carried on, as a player would go on
  // turning through failed tries; off, a miss ends the try.
  bool allowMisses = false;
};

// Searches from the current game state (a play frame of the stage about to be played) for a
// button sequence whose last frame clears the stage through a plain goal (or, with shortcut
// set, through a special goal) without any other clear on the way (nor a miss, unless the limits allow misses). Seeded, so the same stages give the same answer. The game state is left
// as it was on entry. False when nothing was found within the limits; closest (if given) then
// says how near to a plain goal the search came, in pixels with height counted double.
bool SearchStage(std::uint32_t seed, const SearchLimits& limits, std::vector<std::uint8_t>& buttons,
                 double* closest = nullptr, bool shortcut = false);
