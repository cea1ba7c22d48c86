// fuzz_ogg_reader.cpp -- arbitrary file contents through the music reader: open, read, seek.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/ogg_file_reader.h"
#include "sound/ogg_pages.h"

namespace {

// Nearly every mutation breaks a page's checksum, and both decoders drop such a page unread; so
// for inputs whose last byte is odd (past the last page, where it changes nothing else) the
// checksums are set right first, and the mutated bytes reach the header parsing and decoding.
// Only on stb_vorbis's reader for now: with checksums set, the system's libvorbis (1.3.7)
// divides by zero in its residue decoding within seconds, a fault of that library that its
// reader's fuzzer would report on every run.
constexpr bool kSetPageChecksums = FUZZ_SET_PAGE_CHECKSUMS != 0;

// The reader opens files by name: an in-memory file reached through /proc keeps the run off
// the disk and needs no clean-up.
int MemoryFile() {
  static const int fd = memfd_create("fuzz_ogg", MFD_CLOEXEC);
  return fd;
}

// Sets the checksum of every whole page that starts with a capture pattern.
void SetPageChecksums(std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  while (bytes.size() - at >= kOggPageHeaderBytes) {
    std::uint8_t* page = bytes.data() + at;
    std::size_t size = kOggPageHeaderBytes + page[26];
    if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S' ||
        bytes.size() - at < size) {
      ++at;
      continue;
    }
    for (std::size_t i = kOggPageHeaderBytes; i < kOggPageHeaderBytes + page[26]; ++i) {
      size += page[i];
    }
    if (bytes.size() - at < size) {
      ++at;
      continue;
    }
    const std::uint32_t crc = OggPageCrc(page, size);
    for (int i = 0; i < 4; ++i) {
      page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    at += size;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (kSetPageChecksums && size > 0 && (data[size - 1] & 1) != 0) {
    SetPageChecksums(bytes);
  }
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size)) {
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
