// scratch_dir.cpp -- making, entering and removing the tests' scratch directories.
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <system_error>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view tag) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / ("quolva-" + std::string(tag) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  // Tests compare the current directory's length and text with this path, so it is the
  // canonical one (TMPDIR may hold a link or a trailing slash).
  const fs::path canonical = fs::canonical(pattern, error);
  path_ = error ? pattern : canonical.string();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::File(std::string_view name) const { return (fs::path(path_) / name).string(); }

ScratchWorkingDir::ScratchWorkingDir(std::string_view tag) : ScratchDir(tag) {
  if (!ScratchDir::Ok()) return;
  std::error_code error;
  previous_ = fs::current_path(error);
  if (error) return;
  fs::current_path(path(), error);
  entered_ = !error;
}

ScratchWorkingDir::~ScratchWorkingDir() {
  if (!entered_) return;
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}
