// fuzz_ogg_reader.cpp -- arbitrary file contents through the music reader: open, read, seek.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/ogg_file_reader.h"

namespace {

// The reader opens files by name: an in-memory file reached through /proc keeps the run off
// the disk and needs no clean-up.
int MemoryFile() {
  static const int fd = memfd_create("fuzz_ogg", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  COggFileReader reader;
  if (!reader.Open(path)) {
    return 0;
  }
  static std::uint8_t pcm[16384];
  const std::uint32_t align = reader.GetFormat().blockAlign;
  const std::uint32_t step = align == 0 ? 4096 : (sizeof pcm / align) * align;
  std::uint32_t got = 0;
  // Bounded: a stream that claims to be endless is still cut off.
  for (int i = 0; i < 64 && reader.Read(pcm, step, &got) && got > 0; ++i) {
  }
  if (reader.Seek(reader.GetLength() / 2)) {
    reader.Read(pcm, step, &got);
  }
  reader.Seek(0);
  reader.Tell();
  reader.Close();
  return 0;
}
