// host_files.h -- the game's own files reached through the host by their UTF-8 names: the stage
// files, the music and effects, the settings file, and the current directory they live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// Called by every reader of a game file (stage files, the music, the headless effect loader,
// the settings file; a picture loader may take its bytes from here too): opens name for reading
// its bytes as they are. name is UTF-8 with '/' between folders, relative to the current
// directory or absolute. Null when the file cannot be opened, errno saying why (ENOENT: there is
// no such file); the caller closes it with std::fclose. The host maps the name: POSIX takes its
// bytes as they are, a Windows host widens it to UTF-16, a browser host reads the file system it
// preloaded.
std::FILE* OpenGameFile(const char* name);

// The size in bytes of a file OpenGameFile opened; -1 when it is not a regular file (a directory,
// a pipe) or its size cannot be had.
std::int64_t ReadGameFileSize(std::FILE* file);

// Called by the settings file's writer: name (as for OpenGameFile) holds bytes afterwards, in
// one step. The bytes go to a new file in the same folder, reach the disk and then take the old
// file's place, so the old file stays whole and no other file is left when anything fails (false
// then). The new file keeps the old one's permissions.
bool ReplaceGameFile(const char* name, std::string_view bytes);

// Called where a game file's full name is built (the settings file, the effect loader's folder):
// the current directory as a UTF-8 path into out (size bytes, its NUL included); false when it
// cannot be had or does not fit.
bool ReadCurrentDirectory(char* out, std::size_t size);
