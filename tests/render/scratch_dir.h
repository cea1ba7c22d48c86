// scratch_dir.h -- runs a test inside a fresh directory of its own, since the game reads its
// images from the current directory and test cases may run side by side.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchDir {
 public:
  ScratchDir() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    char pattern[] = "/tmp/quolva-render-XXXXXX";
    if (mkdtemp(pattern) != nullptr && chdir(pattern) == 0) {
      path_ = pattern;
    }
  }
  ~ScratchDir() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, error);
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Ok() const { return !path_.empty(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
