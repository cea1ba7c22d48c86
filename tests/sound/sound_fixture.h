// sound_fixture.h -- made-up sound files for the sound tests and benchmarks.
#pragma once

#include <cstdint>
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

// Open file descriptors and threads of this process, to see that nothing is left behind.
int CountOpenDescriptors();
int CountThreads();
