// ogg_file_source.h -- the music file as both Vorbis decoders read it: open, read, seek, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An open file holding an Ogg stream in bytes base to base + size. Offsets are 32-bit signed
// distances, so a file of 2 GiB or more is refused when opened.
struct OggFileSource {
  std::FILE* file = nullptr;  // null while closed
  std::uint32_t baseOffset = 0;
  std::uint32_t size = 0;
};

// The one place a music file is opened, for reading, through the host (its name is UTF-8); the
// whole file is the stream (base 0).
// False when it is missing, not a regular file or too large; source is then unchanged.
bool OpenOggFileSource(const char* path, OggFileSource* source);

// Reads up to byteCount bytes at the current position; fewer only at the end of the file or on
// a read failure.
std::size_t ReadOggFileSource(OggFileSource& source, void* destination, std::size_t byteCount);

// origin is SEEK_SET (from base), SEEK_CUR or SEEK_END (from base + size); the distance is taken
// as a signed 32-bit value. 0 on success, -1 on failure or an unknown origin.
int SeekOggFileSource(OggFileSource& source, std::int64_t offset, int origin);

// The current position counted from base; -1 on failure.
long TellOggFileSource(OggFileSource& source);

// Closes the file and resets source to closed; 0 when the close succeeded, -1 otherwise.
int CloseOggFileSource(OggFileSource& source);
