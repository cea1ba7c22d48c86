// tools_test_paths.h -- where the tools' tests find the stage sources and the built game files.
#pragma once

#include <cstdlib>
#include <string>

// The environment CTest passes wins; the directories this build was configured with stand in
// when it is missing (a test binary run on its own).
inline const char* BuildDir() {
  if (std::getenv("QUOLVA_BUILD_DIR") == nullptr) setenv("QUOLVA_BUILD_DIR", QUOLVA_TEST_BUILD_DIR, 0);
  return std::getenv("QUOLVA_BUILD_DIR");
}

inline std::string SourcePath(const std::string& relative) {
  const char* dir = std::getenv("QUOLVA_SOURCE_DIR");
  return std::string(dir != nullptr ? dir : QUOLVA_TEST_SOURCE_DIR) + "/" + relative;
}

inline std::string GamePath(const std::string& relative) { return std::string(BuildDir()) + "/game/" + relative; }
