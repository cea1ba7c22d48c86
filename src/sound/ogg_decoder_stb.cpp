// ogg_decoder_stb.cpp -- the Vorbis decoder on stb_vorbis (compiled in), decoding the whole
// music file from memory.
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "sound/ogg_decoder.h"
#include "sound/ogg_pages.h"
#include "sound/vorbis_headers.h"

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

// All of one decoder's memory, given to stb_vorbis at open: it then allocates nothing else,
// neither on the heap (where its error paths would leak) nor on the stack for each packet. The
// game's music needs under 200 KiB and the largest file we made (six channels) under 500 KiB; a
// file that asks for more than this is refused instead of being allocated.
constexpr std::size_t kStbArenaBytes = std::size_t{2} << 20;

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
    // Only what libvorbisfile would decode: stb_vorbis trusts its pages.
    const CheckedOggPages pages = KeepCheckedOggPages(m_bytes);
    if (pages.keptBytes == 0) {
      return false;
    }
    // stb_vorbis takes the header packets' sizes on trust (vorbis_headers.h).
    if (!VorbisHeadersAreSafe(m_bytes.data(), pages.keptBytes)) {
      return false;
    }
    m_arena.resize(kStbArenaBytes);
    const stb_vorbis_alloc arena{m_arena.data(), static_cast<int>(m_arena.size())};
    int error = 0;
    {
      std::lock_guard<std::mutex> lock(g_stbSharedTableLock);
      m_vorbis =
          stb_vorbis_open_memory(m_bytes.data(), static_cast<int>(pages.keptBytes), &error, &arena);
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
    const auto frames = static_cast<int>(
        std::min<std::int64_t>({byteCount / frameBytes, kDecodeFrames, m_playable - m_position}));
    const int got = stb_vorbis_get_samples_short_interleaved(
        m_vorbis, m_info.channels, m_pcm.data(), frames * m_info.channels);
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
  std::vector<char> m_arena;          // stb_vorbis's memory, the decoder's state included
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
