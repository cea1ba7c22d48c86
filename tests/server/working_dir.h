// working_dir.h -- test helper: run a test inside its own folder, where the game's client writes its settings file.
#pragma once

#include <unistd.h>

#include <string>

class CWorkingDir {
 public:
  // Remembers the current folder and enters dir; false when either step fails.
  bool Enter(const std::string& dir) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    old_ = cwd;
    return chdir(dir.c_str()) == 0;
  }

  // Back to the folder Enter left; false when that fails or nothing was entered.
  bool Leave() const { return chdir(old_.c_str()) == 0; }

 private:
  std::string old_;
};
