// player_settings.h -- the player id in "TOVA.INI" of the current directory.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kSettingsPathSize = 512;

// The current directory followed by "/TOVA.INI" into path (kSettingsPathSize characters).
// False when the directory cannot be had or the whole path does not fit; the settings are
// then neither read nor written.
bool BuildSettingsPath(char* path, std::size_t size);

// Called by FinishScoreExchange on an accepted kind-0 reply: writes id ("%d" of the unsigned
// value) to section "SETTING", key "USERID". False when the file could not be written, which
// leaves the old id in the file.
bool StorePlayerId(std::uint16_t id);
