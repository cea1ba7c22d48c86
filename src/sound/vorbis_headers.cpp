// vorbis_headers.cpp -- checks of the Vorbis comment and setup headers before stb_vorbis reads
// them.
#include "sound/vorbis_headers.h"

#include <cstddef>

#include "sound/ogg_pages.h"

namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Vorbis packs its fields from the lowest bit of each byte up.
class BitReader {
 public:
  BitReader(const std::vector<std::uint8_t>& bytes, std::size_t startByte)
      : m_bytes(bytes), m_bit(static_cast<std::uint64_t>(startByte) * 8) {}

  // 0 once the packet has run out; Exhausted() says so.
  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++m_bit) {
      if (m_bit >= m_bytes.size() * std::uint64_t{8}) {
        m_exhausted = true;
        return 0;
      }
      const std::uint32_t bit = m_bytes[m_bit / 8] >> (m_bit % 8) & 1u;
      value |= bit << i;
    }
    return value;
  }
  void Skip(std::uint64_t count) {
    m_bit += count;
    if (m_bit > m_bytes.size() * std::uint64_t{8}) {
      m_exhausted = true;
    }
  }
  bool Exhausted() const { return m_exhausted; }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::uint64_t m_bit;
  bool m_exhausted = false;
};

// Bits needed to write value.
int BitsOf(std::uint32_t value) {
  int bits = 0;
  for (; value != 0; value >>= 1) {
    ++bits;
  }
  return bits;
}

// The largest r with r^dimensions <= entries: a type-1 codebook's count of values.
std::uint64_t Lookup1Values(std::uint64_t entries, std::uint64_t dimensions) {
  const auto fits = [&](std::uint64_t r) {
    std::uint64_t power = 1;
    for (std::uint64_t d = 0; d < dimensions; ++d) {
      power *= r;
      if (power > entries) {
        return false;
      }
    }
    return true;
  };
  std::uint64_t low = 0;
  std::uint64_t high = entries;
  while (low < high) {
    const std::uint64_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace

bool VorbisCommentsFitTheirPacket(const std::vector<std::uint8_t>& packet) {
  // Type, "vorbis", the vendor's length and text, the comment count, each comment's length and
  // text, the framing bit.
  std::size_t at = 7;
  const auto take = [&](std::uint32_t* value) {
    if (packet.size() < at || packet.size() - at < 4) {
      return false;
    }
    *value = ReadLe32(packet.data() + at);
    at += 4;
    return true;
  };
  std::uint32_t length = 0;
  if (!take(&length) || length > packet.size() - at) {
    return false;
  }
  at += length;
  std::uint32_t count = 0;
  if (!take(&count) || count > (packet.size() - at) / 4) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!take(&length) || length > packet.size() - at) {
      return false;
    }
    at += length;
  }
  return true;
}

bool VorbisCodebooksAreBounded(const std::vector<std::uint8_t>& packet) {
  BitReader bits(packet, 7);  // after the type and "vorbis"
  const std::uint32_t codebooks = bits.Read(8) + 1;
  for (std::uint32_t book = 0; book < codebooks && !bits.Exhausted(); ++book) {
    if (bits.Read(24) != 0x564342) {  // "BCV"
      return false;
    }
    const std::uint32_t dimensions = bits.Read(16);
    const std::uint32_t entries = bits.Read(24);
    if (bits.Read(1) != 0) {  // ordered: runs of entries per codeword length
      bits.Read(5);
      for (std::uint32_t entry = 0; entry < entries && !bits.Exhausted();) {
        entry += bits.Read(BitsOf(entries - entry));
      }
    } else {
      const bool sparse = bits.Read(1) != 0;
      for (std::uint32_t entry = 0; entry < entries && !bits.Exhausted(); ++entry) {
        if (!sparse || bits.Read(1) != 0) {
          bits.Read(5);
        }
      }
    }
    const std::uint32_t lookup = bits.Read(4);
    if (lookup == 1 || lookup == 2) {
      const std::uint64_t values = std::uint64_t{entries} * dimensions;
      if (values > kMaxCodebookValues) {
        return false;
      }
      bits.Skip(64);  // minimum and delta
      const std::uint32_t valueBits = bits.Read(4) + 1;
      bits.Read(1);
      bits.Skip((lookup == 1 ? Lookup1Values(entries, dimensions) : values) * valueBits);
    } else if (lookup != 0) {
      return false;
    }
  }
  return !bits.Exhausted();
}

bool VorbisHeadersAreSafe(const std::uint8_t* pages, std::size_t size) {
  std::vector<std::uint8_t> packet;
  return CopyOggPacket(pages, size, 1, &packet) && VorbisCommentsFitTheirPacket(packet) &&
         CopyOggPacket(pages, size, 2, &packet) && VorbisCodebooksAreBounded(packet);
}
