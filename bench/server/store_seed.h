// store_seed.h -- fills a score store with players and realistic best times, straight through SQL, for the benchmarks.
#pragma once

#include <cstdint>
#include <string>

// A best time of player id on stage as a field of players might have it: each stage has a
// quickest line most never find, players are steadily better or worse than others, and most
// times bunch a little above the best, so many players share a time.
std::uint16_t RealisticBestTime(int id, int stage);

// Brings the store at url (sqlite:PATH or postgresql://...) to the server's schema, empties it,
// and stores players 1..players, each with a best time on every stage when bestTimes is set.
bool SeedStore(const std::string& url, int players, bool bestTimes, std::string* error);
