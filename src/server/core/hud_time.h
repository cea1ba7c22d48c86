// hud_time.h -- a stage time in frames written as the game's HUD shows it.
#pragma once

#include <cstddef>
#include <cstdint>

// Minutes digit, seconds (tens digit mod 6), then the last two digits after a gap, written here
// as "M:SS.CC". Used by top, the pages and the JSON's time_text, so all three read like the HUD.
void FormatHudTime(std::uint16_t time, char* out, std::size_t size);
