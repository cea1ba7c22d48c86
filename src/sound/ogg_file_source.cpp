// ogg_file_source.cpp -- the music file on a plain POSIX file descriptor.
#include "sound/ogg_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

bool OpenOggFileSource(const char* path, OggFileSource* source) {
  const int handle = ::open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    return false;
  }
  struct stat fileInfo {};
  // Offsets are 32-bit signed distances: a larger file cannot be addressed, so it is refused
  // rather than read through a truncated size.
  if (::fstat(handle, &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode) ||
      fileInfo.st_size > INT32_MAX) {
    ::close(handle);
    return false;
  }
  source->handle = handle;
  source->baseOffset = 0;
  source->size = static_cast<std::uint32_t>(fileInfo.st_size);
  return true;
}

std::size_t ReadOggFileSource(OggFileSource& source, void* destination, std::size_t byteCount) {
  std::size_t total = 0;
  while (total < byteCount) {
    const ssize_t n =
        ::read(source.handle, static_cast<char*>(destination) + total, byteCount - total);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;  // end of file or failure: what was read so far counts
    }
    total += static_cast<std::size_t>(n);
  }
  return total;
}

int SeekOggFileSource(OggFileSource& source, std::int64_t offset, int origin) {
  // File offsets are 32-bit: the low half of the distance, signed.
  const auto distance = static_cast<off_t>(static_cast<std::int32_t>(offset & 0xFFFFFFFF));
  off_t target = 0;
  int whence = SEEK_SET;
  switch (origin) {
    case SEEK_SET:
      target = static_cast<off_t>(source.baseOffset) + distance;
      break;
    case SEEK_CUR:
      target = distance;
      whence = SEEK_CUR;
      break;
    case SEEK_END:
      target = static_cast<off_t>(source.baseOffset) + static_cast<off_t>(source.size) + distance;
      break;
    default:
      return -1;
  }
  return ::lseek(source.handle, target, whence) < 0 ? -1 : 0;
}

long TellOggFileSource(OggFileSource& source) {
  const off_t position = ::lseek(source.handle, 0, SEEK_CUR);
  if (position < 0) {
    return -1;
  }
  return static_cast<long>(position - static_cast<off_t>(source.baseOffset));
}

int CloseOggFileSource(OggFileSource& source) {
  const int result = ::close(source.handle);
  source = OggFileSource{};
  return result == 0 ? 0 : -1;
}
