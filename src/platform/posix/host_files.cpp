// posix/host_files.cpp -- game files on POSIX (a browser's emscripten file system too): names are
// bytes, so UTF-8 passes as it is; the replace is a temporary file flushed to disk and renamed
// over the old one.
#include "platform/posix/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The rename itself reaches the disk only with its directory; a failure here loses nothing
// that is not already safe, so it is not reported.
void SyncDirectoryOf(const char* path) {
  std::string directory(path);
  std::size_t slash = directory.rfind('/');
  directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : directory.substr(0, slash));
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::FILE* OpenGameFile(const char* name) {
  if (name == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // "e": no file of the game's stays open in a program it might start.
  return std::fopen(name, "rbe");
}

std::int64_t ReadGameFileSize(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

bool ReplaceFileOnDisk(const char* name, std::string_view bytes) {
  mode_t mode = 0644;
  struct stat old = {};
  if (::stat(name, &old) == 0) mode = old.st_mode & 07777;

  std::string temp(name);
  temp.append(".XXXXXX");
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), name) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectoryOf(name);
  return true;
}

#if !defined(__EMSCRIPTEN__)
// A browser keeps a copy in the page's storage as well (web/host_files.cpp).
bool ReplaceGameFile(const char* name, std::string_view bytes) {
  return ReplaceFileOnDisk(name, bytes);
}
#endif

bool ReadCurrentDirectory(char* out, std::size_t size) {
  return out != nullptr && size > 0 && ::getcwd(out, size) != nullptr;
}
