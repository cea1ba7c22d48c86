// ogg_pages.h -- Ogg page checksums, the walk that keeps the pages a decoder may trust, packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Capture pattern, version, flags, granule position, serial, sequence, checksum, segment count.
inline constexpr std::size_t kOggPageHeaderBytes = 27;

// A whole page's CRC-32 (polynomial 0x04C11DB7, no reflection), counted with its own checksum
// field (bytes 22-25) as zeros.
std::uint32_t OggPageCrc(const std::uint8_t* page, std::size_t size);

struct CheckedOggPages {
  std::size_t keptBytes = 0;      // the pages a decoder may trust, now at the front
  std::int64_t keptFrames = -1;   // the last granule position among them
  std::int64_t totalFrames = -1;  // the stream's last granule position in the whole file
  bool hole = false;              // the kept pages end where one is missing
};

// libvorbisfile checks every page's checksum and sequence and stops at a missing page (a hole,
// which ends the music); stb_vorbis trusts what it is given and would play a damaged page as
// noise. This keeps of a whole file only what libvorbisfile would decode, for stb_vorbis: whole
// pages that pass the checksum, of the first logical stream, in sequence, moved together to the
// front without the bytes between them (libogg skips those too), up to the first missing page.
// The length is still the whole file's, as libvorbisfile counts it: the stream's last granule
// position, wherever it is.
CheckedOggPages KeepCheckedOggPages(std::vector<std::uint8_t>& bytes);

// Copies packet `index` (0 the first) out of pages as KeepCheckedOggPages leaves them; false when
// the pages end before the packet does.
bool CopyOggPacket(const std::uint8_t* pages, std::size_t size, std::size_t index,
                   std::vector<std::uint8_t>* packet);
