// ogg_decoder_stb.cpp -- the Vorbis decoder on stb_vorbis (compiled in), decoding the whole
// music file from memory.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "sound/ogg_decoder.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include QUOLVA_STB_VORBIS_SOURCE

namespace {

static_assert(std::endian::native == std::endian::little,
              "stb_vorbis writes native 16-bit samples; Read promises little-endian ones");

// Frames decoded per step: a stretch of 46 ms at 44.1 kHz, so a Read needs nothing of its
// destination but room (stb_vorbis writes aligned shorts; the reader's destination is bytes).
constexpr int kDecodeFrames = 2048;

constexpr std::size_t kPageHeaderBytes = 27;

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

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The page's checksum, counted with its own checksum field as zeros.
std::uint32_t PageCrc(const std::uint8_t* page, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
    crc = (crc << 8) ^ kOggCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

struct CheckedPages {
  std::size_t keptBytes = 0;      // the pages stb_vorbis may decode, now at the front
  std::int64_t keptFrames = -1;   // the last granule position among them
  std::int64_t totalFrames = -1;  // the stream's last granule position in the whole file
  bool hole = false;              // the kept pages end where one is missing
};

// libvorbisfile checks every page's checksum and sequence and stops at a missing page (a hole,
// which ends the music); stb_vorbis trusts what it is given and would play a damaged page as
// noise. So stb_vorbis gets only what libvorbisfile would decode: whole pages that pass the
// checksum, of the first logical stream, in sequence, moved together without the bytes between
// them (libogg skips those too), up to the first missing page. The length is still the whole
// file's, as libvorbisfile counts it: the last granule position of the stream, wherever it is.
CheckedPages KeepCheckedPages(std::vector<std::uint8_t>& bytes) {
  CheckedPages pages;
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  bool haveStream = false;
  std::uint32_t serial = 0;
  std::uint32_t nextSequence = 0;
  while (size - at >= kPageHeaderBytes) {
    const std::uint8_t* page = bytes.data() + at;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) {
      ++at;  // not a page here: look for the next one
      continue;
    }
    const std::size_t headerBytes = kPageHeaderBytes + page[26];
    if (size - at < headerBytes) {
      break;  // a page cut off by the end of the file
    }
    std::size_t bodyBytes = 0;
    for (std::size_t i = kPageHeaderBytes; i < headerBytes; ++i) {
      bodyBytes += page[i];
    }
    if (size - at - headerBytes < bodyBytes) {
      break;
    }
    const std::size_t pageBytes = headerBytes + bodyBytes;
    if (PageCrc(page, pageBytes) != ReadLe32(page + 22)) {
      ++at;  // damaged, or a capture pattern inside other bytes
      continue;
    }
    const std::uint32_t pageSerial = ReadLe32(page + 14);
    const std::uint32_t sequence = ReadLe32(page + 18);
    const auto granule = static_cast<std::int64_t>(ReadLe32(page + 6) |
                                                   static_cast<std::uint64_t>(ReadLe32(page + 10)) << 32);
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
      std::memmove(bytes.data() + pages.keptBytes, page, pageBytes);
      pages.keptBytes += pageBytes;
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

// stb_vorbis fills a CRC table shared by all its decoders on every open, and its page search
// (seeking, the length) reads it: opens and searches of different decoders take turns, since a
// new reader opens on the game thread while the stream worker may be looping the old one.
std::mutex g_stbSharedTableLock;

class CStbVorbisDecoder final : public COggDecoder {
 public:
  CStbVorbisDecoder() = default;
  CStbVorbisDecoder(const CStbVorbisDecoder&) = delete;
  CStbVorbisDecoder& operator=(const CStbVorbisDecoder&) = delete;
  ~CStbVorbisDecoder() override {
    if (m_vorbis != nullptr) {
      stb_vorbis_close(m_vorbis);
    }
  }

  // The music file is small (under a megabyte): reading it whole through the file source
  // keeps the one place files are opened, needs no stdio, and leaves no I/O error to meet
  // while the stream worker decodes.
  bool Open(const OggFileSource& source) override {
    OggFileSource file = source;
    m_bytes.resize(file.size);
    const std::size_t got = ReadOggFileSource(file, m_bytes.data(), m_bytes.size());
    // A file only read loses nothing if its close fails; the bytes are what count.
    CloseOggFileSource(file);
    if (got != m_bytes.size()) {
      return false;
    }
    const CheckedPages pages = KeepCheckedPages(m_bytes);
    if (pages.keptBytes == 0) {
      return false;
    }
    int error = 0;
    {
      std::lock_guard<std::mutex> lock(g_stbSharedTableLock);
      m_vorbis = stb_vorbis_open_memory(m_bytes.data(), static_cast<int>(pages.keptBytes),
                                        &error, nullptr);
    }
    if (m_vorbis == nullptr) {
      return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(m_vorbis);
    m_info.channels = info.channels;
    m_info.rate = static_cast<long>(info.sample_rate);
    m_info.totalFrames = pages.totalFrames;
    // Where the data ends: a Read there tells a hole from the end of the stream, and no seek
    // goes further (the frames past a hole are counted in the length but cannot be decoded).
    m_playable = std::max<std::int64_t>(pages.keptFrames, 0);
    m_endsAtHole = pages.hole;
    m_pcm.resize(static_cast<std::size_t>(kDecodeFrames) * static_cast<std::size_t>(info.channels));
    m_position = 0;
    return true;
  }

  OggStreamInfo GetInfo() override { return m_info; }

  long Read(void* destination, int byteCount) override {
    const int frameBytes = m_info.channels * 2;
    if (byteCount < frameBytes) {
      return -1;  // not one whole frame: libvorbisfile refuses this too
    }
    if (m_position >= m_playable) {
      return m_endsAtHole ? -1 : 0;
    }
    const auto frames = static_cast<int>(std::min<std::int64_t>(
        {byteCount / frameBytes, kDecodeFrames, m_playable - m_position}));
    const int got = stb_vorbis_get_samples_short_interleaved(m_vorbis, m_info.channels,
                                                             m_pcm.data(), frames * m_info.channels);
    if (got <= 0) {
      return 0;
    }
    std::memcpy(destination, m_pcm.data(), static_cast<std::size_t>(got) * frameBytes);
    m_position += got;
    return static_cast<long>(got) * frameBytes;
  }

  bool Seek(std::uint32_t frame) override {
    // A stream without a single frame has nowhere to go; libvorbisfile refuses that too.
    if (m_playable == 0 || frame > m_playable) {
      return false;
    }
    std::lock_guard<std::mutex> lock(g_stbSharedTableLock);
    if (frame != 0 && stb_vorbis_seek(m_vorbis, frame) != 0) {
      m_position = frame;
      return true;
    }
    // The start needs no search (so it works even where the stream's length could not be
    // found): the decoder is put back as a fresh open leaves it. A failed search leaves
    // stb_vorbis somewhere in the stream, so it goes back to the start too, where Tell and the
    // next Read agree.
    stb_vorbis_seek_start(m_vorbis);
    m_position = 0;
    return frame == 0;
  }

  std::int64_t Tell() override { return m_position; }

 private:
  std::vector<std::uint8_t> m_bytes;  // the checked pages stb_vorbis decodes from
  stb_vorbis* m_vorbis = nullptr;
  OggStreamInfo m_info;
  std::int64_t m_playable = 0;  // frames before the data ends (at the end or the first damage)
  bool m_endsAtHole = false;    // the data ends at a missing page, not at the end of the stream
  std::int64_t m_position = 0;
  std::vector<short> m_pcm;  // one decode step
};

}  // namespace

std::unique_ptr<COggDecoder> CreateStbVorbisDecoder() {
  return std::make_unique<CStbVorbisDecoder>();
}
