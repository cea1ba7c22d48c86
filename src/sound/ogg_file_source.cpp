// ogg_file_source.cpp -- the music file as the host opened it, read through stdio.
#include "sound/ogg_file_source.h"

#include <cerrno>
#include <climits>

#include "platform/host_files.h"

bool OpenOggFileSource(const char* path, OggFileSource* source) {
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
  source->file = file;
  source->baseOffset = 0;
  source->size = static_cast<std::uint32_t>(size);
  return true;
}

std::size_t ReadOggFileSource(OggFileSource& source, void* destination, std::size_t byteCount) {
  std::size_t total = 0;
  while (total < byteCount) {
    const std::size_t n =
        std::fread(static_cast<char*>(destination) + total, 1, byteCount - total, source.file);
    total += n;
    if (n > 0) {
      continue;
    }
    if (std::ferror(source.file) && errno == EINTR) {
      std::clearerr(source.file);
      continue;
    }
    break;  // end of file or failure: what was read so far counts
  }
  return total;
}

int SeekOggFileSource(OggFileSource& source, std::int64_t offset, int origin) {
  // File offsets are 32-bit: the low half of the distance, signed.
  const auto distance = static_cast<std::int64_t>(static_cast<std::int32_t>(offset & 0xFFFFFFFF));
  std::int64_t target = 0;
  int whence = SEEK_SET;
  switch (origin) {
    case SEEK_SET:
      target = static_cast<std::int64_t>(source.baseOffset) + distance;
      break;
    case SEEK_CUR:
      target = distance;
      whence = SEEK_CUR;
      break;
    case SEEK_END:
      target = static_cast<std::int64_t>(source.baseOffset) +
               static_cast<std::int64_t>(source.size) + distance;
      break;
    default:
      return -1;
  }
  // Where long has 32 bits, a target past its range is refused rather than cut.
  if (target < LONG_MIN || target > LONG_MAX) {
    return -1;
  }
  return std::fseek(source.file, static_cast<long>(target), whence) != 0 ? -1 : 0;
}

long TellOggFileSource(OggFileSource& source) {
  const long position = std::ftell(source.file);
  if (position < 0) {
    return -1;
  }
  return position - static_cast<long>(source.baseOffset);
}

int CloseOggFileSource(OggFileSource& source) {
  const int result = std::fclose(source.file);
  source = OggFileSource{};
  return result == 0 ? 0 : -1;
}
