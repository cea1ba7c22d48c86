// settings_file.h -- a small private-profile (INI) reader and writer for the settings file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The value of key in section as its leading decimal digits (wrapping at 32 bits);
// 0 when the section, the key or the digits are missing. Section and key names match
// without regard to case; blanks around names and values are ignored.
std::uint32_t ReadProfileNumber(std::string_view text, std::string_view section,
                                std::string_view key);

// text with key in section set to value: the key's line is replaced, or the key is added at
// the end of the section, or the section is added at the end of the text. Every other line
// is kept byte for byte.
std::string WriteProfileValue(std::string_view text, std::string_view section,
                              std::string_view key, std::string_view value);

// The same on a file, opened through the host (platform/host_files.h). A missing file reads as
// 0 and is written as a new one. Writing replaces the whole file in one step (ReplaceGameFile),
// so the old file stays whole when anything fails; returns false then.
std::uint32_t ReadProfileNumberFromFile(const char* path, std::string_view section,
                                        std::string_view key);
bool WriteProfileValueToFile(const char* path, std::string_view section, std::string_view key,
                             std::string_view value);
