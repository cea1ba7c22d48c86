// audio_wave_file.cpp -- walks a RIFF/WAVE file's chunks to its format and its samples.
#include "platform/audio_wave_file.h"

#include <cstdio>
#include <cstring>

#include "platform/host_files.h"

namespace {

// Finds the PCM format and the sample range in a RIFF/WAVE file. LoadWaveFile reads the file into
// the caller's vector and hands it to ReadWaveFile, which walks the chunks until it has met a
// format and then the samples. The result is an offset, not a copy, so the caller has to keep the
// bytes as long as it uses the sound. Numbers are put together byte by byte, low byte first, so
// neither alignment nor the host's byte order matters.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Returns false so that a caller can report and leave in one statement; a reason too long for the
// buffer is cut but still terminated.
bool Fail(char* error, std::size_t errorSize, const char* why) {
  if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", why);
  return false;
}

constexpr std::size_t kRiffHeader = 12;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFormatBytes = 16;

}  // namespace

bool ReadWaveFile(const std::uint8_t* bytes, std::size_t size, WaveFileSound& sound, char* error,
                  std::size_t errorSize) {
  if (bytes == nullptr || size < kRiffHeader || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return Fail(error, errorSize, "not a RIFF/WAVE file");
  }
  bool haveFormat = false;
  std::size_t at = kRiffHeader;
  // Each step moves past a whole chunk header, so the walk ends.
  while (size - at >= kChunkHeader) {
    const std::uint8_t* chunk = bytes + at;
    const std::uint32_t length = Read32(chunk + 4);
    const std::size_t body = at + kChunkHeader;
    // The loop condition guarantees a whole chunk header, so size - body cannot wrap below zero.
    if (length > size - body) {
      return Fail(error, errorSize, "a chunk runs past the end of the file");
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < kFormatBytes) return Fail(error, errorSize, "the format chunk is too short");
      const std::uint8_t* f = bytes + body;
      PcmFormat format{Read16(f), Read16(f + 2), Read32(f + 4), Read32(f + 8), Read16(f + 12),
                       Read16(f + 14)};
      if (format.formatTag != 1) return Fail(error, errorSize, "not plain PCM");
      if (format.channels < 1 || format.channels > 2 ||
          (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
        return Fail(error, errorSize, "only 1 or 2 channels of 8 or 16 bits are played");
      }
      // A frame is one sample for each channel: 2 channels of 16 bits give 4 bytes. Passing this
      // test also makes blockAlign nonzero, which the remainder taken in the data chunk needs.
      if (format.blockAlign != format.channels * format.bitsPerSample / 8 ||
          format.samplesPerSec == 0) {
        return Fail(error, errorSize, "the format's frame size or rate is wrong");
      }
      // Worked out rather than trusted: it follows from the two checked above.
      format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
      sound.format = format;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, errorSize, "the samples come before their format");
      sound.dataOffset = body;
      // Drops a partial last frame: 1003 bytes of 4-byte frames become 1000.
      sound.dataBytes = length - length % sound.format.blockAlign;
      if (sound.dataBytes == 0) return Fail(error, errorSize, "no sound in the data chunk");
      return true;
    }
    // Chunks are padded to an even length.
    const std::size_t next = body + length + (length & 1u);
    // An odd last chunk without its padding byte puts next one past the end; going on would make
    // size - at wrap to a huge number.
    if (next > size) break;
    at = next;
  }
  return Fail(error, errorSize, haveFormat ? "no data chunk" : "no format chunk");
}

bool LoadWaveFile(const char* path, std::vector<std::uint8_t>& bytes, WaveFileSound& sound,
                  char* error, std::size_t errorSize) {
  std::FILE* file = OpenGameFile(path);
  if (file == nullptr) return Fail(error, errorSize, "cannot be opened");
  const std::int64_t size = ReadGameFileSize(file);
  bool ok = false;
  if (size < 0) {
    Fail(error, errorSize, "not a readable file");
  } else if (static_cast<std::uint64_t>(size) > kMaxEffectFileBytes) {
    Fail(error, errorSize, "too large for an effect");
  } else {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file passes this test with 0 equal to 0 and is then refused by ReadWaveFile for its
    // size.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      Fail(error, errorSize, "cannot be read");
    } else {
      ok = ReadWaveFile(bytes.data(), bytes.size(), sound, error, errorSize);
    }
  }
  // All branches meet here, so the file is closed once whatever the outcome.
  std::fclose(file);
  return ok;
}
