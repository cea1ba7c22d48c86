// sound_fixture.h -- made-up sound files and a scratch directory for the sound tests and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Encodes frames of a two-tone test signal (deterministic) into an Ogg Vorbis file.
bool WriteTestOgg(const std::string& path, std::uint32_t frames, int channels, long rate);

// A 16-bit PCM wav file of frames frames of a ramp.
bool WriteTestWav(const std::string& path, std::uint32_t frames, int channels, long rate);

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes);
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The reference decoder's raw 16-bit little-endian output for an Ogg file (oggdec -R).
bool DecodeWithOggdec(const std::string& oggPath, std::vector<std::uint8_t>* pcm);

// Runs a test inside a fresh directory of its own: the game reads its sound files from the
// current directory, and test cases may run side by side.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool Ok() const { return !m_path.empty(); }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_path;
};

// Open file descriptors and threads of this process, to see that nothing is left behind.
int CountOpenDescriptors();
int CountThreads();
