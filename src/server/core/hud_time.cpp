// hud_time.cpp -- a stage time in frames written as the game's HUD shows it.
#include "server/core/hud_time.h"

#include <cstdio>

void FormatHudTime(std::uint16_t time, char* out, std::size_t size) {
  std::snprintf(out, size, "%u:%u%u.%u%u", time / 6000u % 10u, time / 1000u % 6u, time / 100u % 10u,
                time / 10u % 10u, time % 10u);
}
