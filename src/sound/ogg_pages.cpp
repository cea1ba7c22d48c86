// ogg_pages.cpp -- Ogg page checksums, the walk that keeps the pages a decoder may trust, packets.
#include "sound/ogg_pages.h"

#include <array>
#include <cstring>

namespace {

// Checks Ogg pages in memory and cuts packets out of them. The walk moves the accepted pages to
// the front of the caller's buffer and reports how many bytes they fill; the packet copier relies
// on that front part being pages laid back to back and looks for no capture pattern itself.
// Checksums go a byte at a time through a table built at compile time.
constexpr std::array<std::uint32_t, 256> MakeOggCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    table[i] = crc;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kOggCrcTable = MakeOggCrcTable();

// Built from single bytes, so neither the host's byte order nor the page's alignment matters.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t OggPageCrc(const std::uint8_t* page, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
    crc = (crc << 8) ^ kOggCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

CheckedOggPages KeepCheckedOggPages(std::vector<std::uint8_t>& bytes) {
  CheckedOggPages pages;
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  bool haveStream = false;
  std::uint32_t serial = 0;
  std::uint32_t nextSequence = 0;
  // Here at never passes size, so the unsigned subtraction cannot wrap.
  while (size - at >= kOggPageHeaderBytes) {
    const std::uint8_t* page = bytes.data() + at;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) {
      ++at;  // not a page here: look for the next one
      continue;
    }
    // Byte 26 counts the segment lengths that follow the fixed header: two of them, 255 and 10,
    // make a 29-byte header, a 265-byte body and a 294-byte page.
    const std::size_t headerBytes = kOggPageHeaderBytes + page[26];
    if (size - at < headerBytes) {
      break;  // a page cut off by the end of the file
    }
    std::size_t bodyBytes = 0;
    for (std::size_t i = kOggPageHeaderBytes; i < headerBytes; ++i) {
      bodyBytes += page[i];
    }
    if (size - at - headerBytes < bodyBytes) {
      break;
    }
    const std::size_t pageBytes = headerBytes + bodyBytes;
    if (OggPageCrc(page, pageBytes) != ReadLe32(page + 22)) {
      // Moves on one byte, not a page length, because the lengths of a failed page may be wrong
      // too.
      ++at;  // damaged, or a capture pattern inside other bytes
      continue;
    }
    const std::uint32_t pageSerial = ReadLe32(page + 14);
    const std::uint32_t sequence = ReadLe32(page + 18);
    const auto granule = static_cast<std::int64_t>(
        ReadLe32(page + 6) | static_cast<std::uint64_t>(ReadLe32(page + 10)) << 32);
    // The first good page chooses the stream, and its sequence number is taken as it is.
    if (!haveStream) {
      haveStream = true;
      serial = pageSerial;
    } else if (pageSerial != serial) {
      at += pageBytes;  // another logical stream's page
      continue;
    } else if (sequence != nextSequence) {
      pages.hole = true;
    }
    nextSequence = sequence + 1;
    if (!pages.hole) {
      // The regions may overlap, hence memmove; it can overwrite this page's header, so the fields
      // were read before.
      std::memmove(bytes.data() + pages.keptBytes, page, pageBytes);
      pages.keptBytes += pageBytes;
      // A granule position of -1 means that no packet ends on this page.
      if (granule != -1) {
        pages.keptFrames = granule;
      }
    }
    if (granule != -1) {
      pages.totalFrames = granule;
    }
    at += pageBytes;
  }
  return pages;
}

bool CopyOggPacket(const std::uint8_t* pages, std::size_t size, std::size_t index,
                   std::vector<std::uint8_t>* packet) {
  packet->clear();
  std::size_t packetNo = 0;
  std::size_t at = 0;
  while (size - at >= kOggPageHeaderBytes) {
    const std::uint8_t* page = pages + at;
    const std::size_t segments = page[26];
    std::size_t body = at + kOggPageHeaderBytes + segments;
    if (body > size) {
      return false;
    }
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t length = page[kOggPageHeaderBytes + i];
      // As body is at most size, this form cannot wrap.
      if (length > size - body) {
        return false;
      }
      if (packetNo == index) {
        packet->insert(packet->end(), pages + body, pages + body + length);
      }
      body += length;
      // A length of 255 continues the packet, even onto the next page: 255, 255, 40 is one packet
      // of 550 bytes, and one of 510 ends with a 0.
      if (length < 255) {
        if (packetNo == index) {
          return true;
        }
        ++packetNo;
      }
    }
    at = body;
  }
  return false;
}
