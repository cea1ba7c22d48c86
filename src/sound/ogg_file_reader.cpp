// ogg_file_reader.cpp -- the music reader's rules over whichever Vorbis decoder the build chose.
#include "sound/ogg_file_reader.h"

#include <climits>

#include "sound/ogg_decoder.h"

// Adapts a Vorbis decoder to the wave reader interface: reads are counted in bytes, positions in
// frames. Opening checks what the decoder reports, fills in the format and length, and stores the
// decoder last, so holding one is what marks the reader as open. A read that gets nothing from the
// decoder raises the end flag; opening and a successful seek lower it.
COggFileReader::COggFileReader() = default;
COggFileReader::~COggFileReader() { Close(); }

bool COggFileReader::Open() { return Open(kMusicFileName); }

bool COggFileReader::Open(const char* path) {
  if (IsOpen() || path == nullptr) {
    return false;
  }
  OggFileSource source;
  if (!OpenOggFileSource(path, &source)) {
    return false;
  }
  std::unique_ptr<COggDecoder> decoder = CreateOggDecoder();
  if (!decoder->Open(source)) {
    return false;  // the decoder has closed the file
  }
  const OggStreamInfo info = decoder->GetInfo();
  // The channel limit keeps blockAlign within 16 bits: 255 channels give 510.
  if (info.channels <= 0 || info.channels > 255 || info.rate <= 0 || info.totalFrames < 0) {
    return false;  // dropping the decoder closes the file
  }
  const auto channels = static_cast<std::uint16_t>(info.channels);
  const auto rate = static_cast<std::uint32_t>(info.rate);
  m_format.formatTag = 1;
  m_format.channels = channels;
  m_format.samplesPerSec = rate;
  // Two bytes per sample: 44100 Hz stereo gives 176400 bytes a second and a blockAlign of 4.
  m_format.avgBytesPerSec = rate * channels * 2;
  m_format.blockAlign = static_cast<std::uint16_t>(channels * 2);
  m_format.bitsPerSample = 16;
  m_length = static_cast<std::uint32_t>(info.totalFrames);
  m_end = false;
  m_decoder = std::move(decoder);
  return true;
}

void COggFileReader::Close() { m_decoder.reset(); }

bool COggFileReader::IsOpen() { return m_decoder != nullptr; }

bool COggFileReader::Read(void* destination, std::uint32_t byteCount, std::uint32_t* bytesRead) {
  if (!IsOpen()) {
    return false;
  }
  auto* out = static_cast<char*>(destination);
  std::uint32_t remaining = byteCount;
  while (remaining > 0) {
    const int ask = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
    // One decoder call may deliver less than asked, so a short result only means another round.
    const long n = m_decoder->Read(out, ask);
    if (n <= 0) {
      m_end = true;  // the end, or a decoding error or hole: both end the data
      break;
    }
    out += n;
    remaining -= static_cast<std::uint32_t>(n);
  }
  // A short read still returns true, and taking exactly the last bytes leaves the end flag down
  // until the next read finds nothing.
  if (bytesRead != nullptr) {
    *bytesRead = byteCount - remaining;
  }
  return true;
}

bool COggFileReader::Seek(std::uint32_t frame) {
  if (!IsOpen() || !m_decoder->Seek(frame)) {
    return false;
  }
  m_end = false;
  return true;
}

std::uint32_t COggFileReader::Tell() {
  if (!IsOpen()) {
    return 0;
  }
  return static_cast<std::uint32_t>(m_decoder->Tell());
}

bool COggFileReader::IsEnd() { return m_end; }
PcmFormat COggFileReader::GetFormat() { return m_format; }
std::uint32_t COggFileReader::GetLength() { return m_length; }
std::uint32_t COggFileReader::GetLoopStart() { return 0; }
std::uint32_t COggFileReader::GetLoopEnd() { return GetLength(); }
// With a count of 0 the stream buffer ignores the loop points and plays up to the length.
std::int32_t COggFileReader::GetLoopCount() { return 0; }
bool COggFileReader::IsLong() { return GetLength() > 132300; }
