// scratch_dir.h -- a fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A new directory under the system temp dir, named quolva-<tag>-XXXXXX so that a leftover one
// says which tests made it. Ok() is false when it could not be made; the destructor removes it
// and all it holds.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view tag = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Ok() const { return !path_.empty(); }
  // The directory's absolute path, without symbolic links.
  const std::string& path() const { return path_; }
  // The path of name inside the directory.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// A scratch directory that is the current directory while it lives, since the game opens its
// images, stages, sounds and settings by paths relative to it; the previous current directory
// comes back before the scratch one is removed.
class ScratchWorkingDir : public ScratchDir {
 public:
  explicit ScratchWorkingDir(std::string_view tag = "test");
  ~ScratchWorkingDir();

  // Made and entered.
  bool Ok() const { return ScratchDir::Ok() && entered_; }

 private:
  std::filesystem::path previous_;
  bool entered_ = false;
};
