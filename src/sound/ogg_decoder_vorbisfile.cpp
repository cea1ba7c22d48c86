// ogg_decoder_vorbisfile.cpp -- the Vorbis decoder on libvorbisfile, reading through our file
// callbacks.
// The header's own ready-made callback tables are not used and would be unused in every file.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "sound/ogg_decoder.h"

namespace {

size_t ReadSource(void* destination, size_t elementSize, size_t elementCount, void* data) {
  return ReadOggFileSource(*static_cast<OggFileSource*>(data), destination,
                           elementSize * elementCount);
}

int SeekSource(void* data, ogg_int64_t offset, int origin) {
  return SeekOggFileSource(*static_cast<OggFileSource*>(data), offset, origin);
}

int CloseSource(void* data) { return CloseOggFileSource(*static_cast<OggFileSource*>(data)); }

long TellSource(void* data) { return TellOggFileSource(*static_cast<OggFileSource*>(data)); }

constexpr ov_callbacks kFileCallbacks = {ReadSource, SeekSource, CloseSource, TellSource};

class CVorbisFileDecoder final : public COggDecoder {
 public:
  CVorbisFileDecoder() = default;
  CVorbisFileDecoder(const CVorbisFileDecoder&) = delete;
  CVorbisFileDecoder& operator=(const CVorbisFileDecoder&) = delete;
  ~CVorbisFileDecoder() override {
    if (m_open) {
      ov_clear(&m_vorbis);  // closes the file through CloseSource
    }
  }

  bool Open(const OggFileSource& source) override {
    // The callbacks keep a pointer to the source: it lives here, as long as the decoder.
    m_source = source;
    if (ov_open_callbacks(&m_source, &m_vorbis, nullptr, 0, kFileCallbacks) < 0) {
      CloseOggFileSource(m_source);  // a failed open leaves the file to us
      return false;
    }
    if (ov_seekable(&m_vorbis) == 0) {
      ov_clear(&m_vorbis);  // closes the file through CloseSource
      return false;
    }
    m_open = true;
    return true;
  }

  OggStreamInfo GetInfo() override {
    OggStreamInfo info;
    if (const vorbis_info* vi = ov_info(&m_vorbis, -1); vi != nullptr) {
      info.channels = vi->channels;
      info.rate = vi->rate;
    }
    info.totalFrames = ov_pcm_total(&m_vorbis, -1);
    return info;
  }

  long Read(void* destination, int byteCount) override {
    return ov_read(&m_vorbis, static_cast<char*>(destination), byteCount, 0, 2, 1, nullptr);
  }

  bool Seek(std::uint32_t frame) override {
    return ov_pcm_seek(&m_vorbis, static_cast<ogg_int64_t>(frame)) == 0;
  }

  std::int64_t Tell() override { return ov_pcm_tell(&m_vorbis); }

 private:
  OggFileSource m_source;
  OggVorbis_File m_vorbis{};
  bool m_open = false;
};

}  // namespace

std::unique_ptr<COggDecoder> CreateVorbisFileDecoder() {
  return std::make_unique<CVorbisFileDecoder>();
}
