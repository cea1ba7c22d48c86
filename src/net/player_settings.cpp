// player_settings.cpp -- reading the player id at start-up and keeping a new one from the server.
#include "net/player_settings.h"

#include <cstdio>

#include "net/score_report.h"
#include "net/settings_file.h"
#include "platform/host_files.h"

namespace {
// Keeps the player id in an INI file; reading and storing each rebuild the path from the current
// directory, so both must run in the same one.
constexpr const char* kSettingsSection = "SETTING";
constexpr const char* kSettingsKey = "USERID";
}  // namespace

bool BuildSettingsPath(char* path, std::size_t size) {
  char directory[kSettingsPathSize];
  if (!ReadCurrentDirectory(directory, sizeof directory)) return false;
  int length = std::snprintf(path, size, "%s/TOVA.INI", directory);
  // snprintf returns the untruncated length, so with size 512 a length of 511 fits and 512 does
  // not.
  return length > 0 && static_cast<std::size_t>(length) < size;
}

void ReadSettings() {
  char path[kSettingsPathSize];
  if (!BuildSettingsPath(path, sizeof path)) return;
  // Only the low 16 bits are kept: 65537 in the file becomes id 1.
  g_userId = static_cast<std::uint16_t>(
      ReadProfileNumberFromFile(path, kSettingsSection, kSettingsKey) & 0xFFFFu);
}

bool StorePlayerId(std::uint16_t id) {
  char path[kSettingsPathSize];
  if (!BuildSettingsPath(path, sizeof path)) return false;
  // The longest value, 65535, takes six bytes with its NUL.
  char value[8];
  std::snprintf(value, sizeof value, "%d", static_cast<int>(id));
  return WriteProfileValueToFile(path, kSettingsSection, kSettingsKey, value);
}
