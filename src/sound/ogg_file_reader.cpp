// ogg_file_reader.cpp -- libvorbisfile over a game file the host opened, with our own file
// callbacks.
#include "sound/ogg_file_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/host_files.h"

namespace {

using FileSource = COggFileReader::FileSource;

size_t ReadSource(void* destination, size_t elementSize, size_t elementCount, void* data) {
  auto* source = static_cast<FileSource*>(data);
  const size_t wanted = elementSize * elementCount;
  size_t total = 0;
  while (total < wanted) {
    const size_t n =
        std::fread(static_cast<char*>(destination) + total, 1, wanted - total, source->file);
    total += n;
    if (n > 0) {
      continue;
    }
    if (std::ferror(source->file) && errno == EINTR) {
      std::clearerr(source->file);
      continue;
    }
    break;  // end of file or failure: what was read so far counts
  }
  return total;
}

int SeekSource(void* data, ogg_int64_t offset, int origin) {
  auto* source = static_cast<FileSource*>(data);
  // File offsets are 32-bit: the low half of the distance, signed.
  const auto distance = static_cast<std::int64_t>(static_cast<std::int32_t>(offset & 0xFFFFFFFF));
  std::int64_t target = 0;
  int whence = SEEK_SET;
  switch (origin) {
    case SEEK_SET:
      target = static_cast<std::int64_t>(source->baseOffset) + distance;
      break;
    case SEEK_CUR:
      target = distance;
      whence = SEEK_CUR;
      break;
    case SEEK_END:
      target = static_cast<std::int64_t>(source->baseOffset) +
               static_cast<std::int64_t>(source->size) + distance;
      break;
    default:
      return -1;
  }
  // Where long has 32 bits, a target past its range is refused rather than cut.
  if (target < LONG_MIN || target > LONG_MAX) {
    return -1;
  }
  return std::fseek(source->file, static_cast<long>(target), whence) != 0 ? -1 : 0;
}

int CloseSource(void* data) {
  auto* source = static_cast<FileSource*>(data);
  const int result = std::fclose(source->file);
  source->file = nullptr;
  source->baseOffset = 0;
  source->size = 0;
  return result == 0 ? 0 : -1;
}

long TellSource(void* data) {
  auto* source = static_cast<FileSource*>(data);
  const long position = std::ftell(source->file);
  if (position < 0) {
    return -1;
  }
  return position - static_cast<long>(source->baseOffset);
}

constexpr ov_callbacks kFileCallbacks = {ReadSource, SeekSource, CloseSource, TellSource};

}  // namespace

COggFileReader::~COggFileReader() { Close(); }

bool COggFileReader::Open() { return Open(kMusicFileName); }

bool COggFileReader::Open(const char* path) {
  if (IsOpen() || path == nullptr) {
    return false;
  }
  std::FILE* const file = OpenGameFile(path);
  if (file == nullptr) {
    return false;
  }
  // Offsets are 32-bit signed distances: a larger file cannot be addressed, so it is refused
  // rather than read through a truncated size.
  const std::int64_t size = ReadGameFileSize(file);
  if (size < 0 || size > INT32_MAX) {
    std::fclose(file);
    return false;
  }
  m_source.file = file;
  m_source.baseOffset = 0;
  m_source.size = static_cast<std::uint32_t>(size);
  if (ov_open_callbacks(&m_source, &m_vorbis, nullptr, 0, kFileCallbacks) < 0) {
    // A failed open leaves the file to us.
    std::fclose(file);
    m_source = FileSource{};
    return false;
  }
  if (ov_seekable(&m_vorbis) == 0) {
    ov_clear(&m_vorbis);  // closes the file through CloseSource
    return false;
  }
  const vorbis_info* info = ov_info(&m_vorbis, -1);
  const ogg_int64_t total = ov_pcm_total(&m_vorbis, -1);
  if (info == nullptr || info->channels <= 0 || info->channels > 255 || info->rate <= 0 ||
      total < 0) {
    ov_clear(&m_vorbis);
    return false;
  }
  const auto channels = static_cast<std::uint16_t>(info->channels);
  const auto rate = static_cast<std::uint32_t>(info->rate);
  m_format.formatTag = 1;
  m_format.channels = channels;
  m_format.samplesPerSec = rate;
  m_format.avgBytesPerSec = rate * channels * 2;
  m_format.blockAlign = static_cast<std::uint16_t>(channels * 2);
  m_format.bitsPerSample = 16;
  m_length = static_cast<std::uint32_t>(total);
  m_end = false;
  return true;
}

void COggFileReader::Close() {
  if (IsOpen()) {
    ov_clear(&m_vorbis);
    m_source = FileSource{};  // CloseSource did this already, unless the decoder had no file
  }
}

bool COggFileReader::IsOpen() { return m_source.file != nullptr; }

bool COggFileReader::Read(void* destination, std::uint32_t byteCount, std::uint32_t* bytesRead) {
  if (!IsOpen()) {
    return false;
  }
  auto* out = static_cast<char*>(destination);
  std::uint32_t remaining = byteCount;
  while (remaining > 0) {
    const int ask = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
    const long n = ov_read(&m_vorbis, out, ask, 0, 2, 1, nullptr);
    if (n <= 0) {
      m_end = true;  // the end, or a decoding error or hole: both end the data
      break;
    }
    out += n;
    remaining -= static_cast<std::uint32_t>(n);
  }
  if (bytesRead != nullptr) {
    *bytesRead = byteCount - remaining;
  }
  return true;
}

bool COggFileReader::Seek(std::uint32_t frame) {
  if (!IsOpen() || ov_pcm_seek(&m_vorbis, static_cast<ogg_int64_t>(frame)) != 0) {
    return false;
  }
  m_end = false;
  return true;
}

std::uint32_t COggFileReader::Tell() {
  if (!IsOpen()) {
    return 0;
  }
  return static_cast<std::uint32_t>(ov_pcm_tell(&m_vorbis));
}

bool COggFileReader::IsEnd() { return m_end; }
PcmFormat COggFileReader::GetFormat() { return m_format; }
std::uint32_t COggFileReader::GetLength() { return m_length; }
std::uint32_t COggFileReader::GetLoopStart() { return 0; }
std::uint32_t COggFileReader::GetLoopEnd() { return GetLength(); }
std::int32_t COggFileReader::GetLoopCount() { return 0; }
bool COggFileReader::IsLong() { return GetLength() > 132300; }
