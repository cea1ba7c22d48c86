// posix/host_files.h -- the game files' calls on POSIX (platform/host_files.h), and the replace on
// disk that the browser's host builds its own replace on.
#pragma once

#include <string_view>

#include "platform/host_files.h"

// ReplaceGameFile's promise on a POSIX file system: the bytes go to a new file beside name, reach
// the disk and are renamed over it, keeping its permissions; false, the old file whole and no
// other file left, when anything fails.
bool ReplaceFileOnDisk(const char* name, std::string_view bytes);
