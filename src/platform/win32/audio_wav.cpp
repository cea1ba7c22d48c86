// win32/audio_wav.cpp -- RIFF WAVE parsing for the effects: the fmt and data chunks, nothing else.
#include "platform/win32/audio_wav.h"

#include <cstdio>

#include "platform/host_files.h"

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kFormatChunkMin = 16;
// DirectSound's own bounds on a buffer's rate.
constexpr std::uint32_t kMinRate = 100;
constexpr std::uint32_t kMaxRate = 200000;

// Little-endian, assembled byte by byte, so neither alignment nor the host's byte order matters;
// the caller has already checked that the bytes are there.
std::uint32_t Read16(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }
std::uint32_t Read32(const std::uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

// Stores the pointer only, so each reason has to be a string literal; returning false lets a
// caller report and leave in one statement.
bool Fail(const char** error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

bool Tag(const std::uint8_t* p, const char (&tag)[5]) {
  return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

}  // namespace

// Walks the chunks in file order and returns at the first data chunk, so fmt has to come before
// it. On failure out.pcm stays empty, though out.format may already be filled in.
bool DecodeWav(const std::uint8_t* bytes, std::size_t size, WavSound& out, const char** error) {
  out = WavSound{};
  if (bytes == nullptr || size < 12 || !Tag(bytes, "RIFF") || !Tag(bytes + 8, "WAVE")) {
    return Fail(error, "not a RIFF WAVE file");
  }
  bool haveFormat = false;
  std::size_t at = 12;
  // The position never passes size, so this unsigned subtraction cannot wrap; eight bytes are a
  // chunk's tag and length.
  while (size - at >= 8) {
    const std::uint8_t* chunk = bytes + at;
    const std::size_t length = Read32(chunk + 4);
    const std::size_t body = at + 8;
    const std::size_t available = size - body;
    if (Tag(chunk, "fmt ")) {
      // The fixed fields end at byte 16 of the body, so this check covers every read below except
      // the sub-format's.
      if (length < kFormatChunkMin || length > available) return Fail(error, "fmt chunk cut short");
      const std::uint16_t tag = static_cast<std::uint16_t>(Read16(bytes + body));
      PcmFormat& f = out.format;
      f.formatTag = kFormatPcm;
      f.channels = static_cast<std::uint16_t>(Read16(bytes + body + 2));
      f.samplesPerSec = Read32(bytes + body + 4);
      f.bitsPerSample = static_cast<std::uint16_t>(Read16(bytes + body + 14));
      // PCM in the extensible record says so in its sub-format's first two bytes.
      const bool pcm = tag == kFormatPcm ||
                       (tag == kFormatExtensible && length >= 40 && Read16(bytes + body + 24) == 1);
      if (!pcm) return Fail(error, "not uncompressed PCM");
      if ((f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
          f.samplesPerSec < kMinRate || f.samplesPerSec > kMaxRate) {
        return Fail(error, "PCM format not playable (1-2 channels, 8 or 16 bits)");
      }
      // Worked out rather than trusted: a wrong block size in the file would split frames.
      f.blockAlign = static_cast<std::uint16_t>(f.channels * f.bitsPerSample / 8);
      // 44100 Hz in 16-bit stereo gives 4 * 44100 = 176400; the highest rate allowed gives 800000,
      // well within 32 bits.
      f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
      haveFormat = true;
    } else if (Tag(chunk, "data")) {
      if (!haveFormat) return Fail(error, "data before the fmt chunk");
      // A data length running past the end of the file is cut to what is there, where a fmt chunk
      // would be refused.
      std::size_t take = length < available ? length : available;
      if (take > kWavMaxDataBytes) return Fail(error, "sound too long for an effect");
      // Whole frames only: with 4-byte frames, 1003 bytes become 1000.
      take -= take % out.format.blockAlign;
      if (take == 0) return Fail(error, "no sound in the data chunk");
      out.pcm.assign(bytes + body, bytes + body + take);
      return true;
    }
    // Chunks are padded to an even length.
    const std::size_t next = length + (length & 1);
    if (next > available) break;
    at = body + next;
  }
  return Fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
}

bool LoadWavFile(const char* path, WavSound& out, const char** error) {
  std::FILE* file = OpenGameFile(path);
  if (file == nullptr) return Fail(error, "cannot be opened");
  const std::int64_t size = ReadGameFileSize(file);
  bool ok = false;
  // The extra 1 MiB leaves room for headers and other chunks; DecodeWav holds the sound data
  // itself to the exact limit.
  if (size <= 0 || size > static_cast<std::int64_t>(kWavMaxDataBytes) + (1 << 20)) {
    Fail(error, size <= 0 ? "not a readable file" : "too large for an effect");
  } else {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      Fail(error, "cannot be read");
    } else {
      ok = DecodeWav(bytes.data(), bytes.size(), out, error);
    }
  }
  std::fclose(file);
  return ok;
}
