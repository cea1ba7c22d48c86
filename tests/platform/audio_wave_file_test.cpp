// audio_wave_file_test.cpp -- the wave file reader of the outputs that play the effects from
// their files (the browser's and Windows'): it finds the samples past other chunks, refuses what
// is not whole PCM, and reads a file by its game name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/audio_wave_file.h"
#include "support/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small RIFF/WAVE files byte by byte and checks what the reader makes of them. Put16 and
// Put32 append little-endian fields, and MakeWave joins them into a file whose header is 44 bytes
// when no other chunk comes first. Tests that patch or cut a finished file count on that fixed
// layout. Most go straight from memory to ReadWaveFile; the last saves files to a scratch
// directory and loads them by name through LoadWaveFile.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// `dataBytes` is the length the data chunk claims and `dataPresent` the number of bytes really
// appended, so a file cut short can be made. `beforeFormat` must hold whole chunks, padding
// included. Odd data gets no pad byte, so the reader has to accept a last chunk without one.
Bytes MakeWave(int channels, int bits, const Bytes& beforeFormat, std::uint32_t dataBytes,
               std::size_t dataPresent) {
  // Bytes in one frame, a sample for each channel: stereo 16-bit gives 2 * 16 / 8 = 4.
  const int blockAlign = channels * bits / 8;
  Bytes body = {'W', 'A', 'V', 'E'};
  body.insert(body.end(), beforeFormat.begin(), beforeFormat.end());
  body.insert(body.end(), {'f', 'm', 't', ' '});
  Put32(body, 16);
  Put16(body, 1);
  Put16(body, static_cast<std::uint32_t>(channels));
  Put32(body, 22050);
  Put32(body, static_cast<std::uint32_t>(22050 * blockAlign));
  Put16(body, static_cast<std::uint32_t>(blockAlign));
  Put16(body, static_cast<std::uint32_t>(bits));
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  Put32(body, dataBytes);
  body.resize(body.size() + dataPresent, 0x11);
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF length leaves out its own eight-byte header but counts "WAVE": mono 16-bit with 10
  // data bytes gives 4 + 24 + 8 + 10 = 46.
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(WaveFile, FindsTheSamplesPastOtherChunks) {
  // An odd-sized chunk before the format is padded to an even length.
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  struct Case {
    const char* name;
    int channels;
    int bits;
    Bytes before;
    std::uint32_t dataBytes;
    // A partial frame at the end is dropped: 9 bytes in frames of 2 give 8, and 10 bytes in frames
    // of 4 also give 8.
    std::uint32_t expectedBytes;  // whole frames only
    // Counted from the start of the file: 44 for the plain header, and 56 once the 12 bytes of the
    // LIST chunk, pad included, come before it.
    std::size_t expectedOffset;
  };
  const Case cases[] = {
      {"mono 16-bit", 1, 16, {}, 10, 10, 44},
      {"stereo 8-bit after a LIST chunk", 2, 8, list, 9, 8, 56},
      {"stereo 16-bit with half a frame at the end", 2, 16, {}, 10, 8, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeWave(c.channels, c.bits, c.before, c.dataBytes, c.dataBytes);
    WaveFileSound sound;
    char error[128] = "";
    ASSERT_TRUE(ReadWaveFile(file.data(), file.size(), sound, error, sizeof error)) << error;
    EXPECT_EQ(sound.format.channels, c.channels);
    EXPECT_EQ(sound.format.bitsPerSample, c.bits);
    EXPECT_EQ(sound.format.samplesPerSec, 22050u);
    EXPECT_EQ(sound.dataOffset, c.expectedOffset);
    EXPECT_EQ(sound.dataBytes, c.expectedBytes);
  }
}

TEST(WaveFile, RefusesWhatIsNotWholePcm) {
  const Bytes good = MakeWave(1, 16, {}, 10, 10);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Overwrites one 16-bit field in a copy of the good file: the format tag is at 20, channels at
  // 22, frame size at 32 and bits per sample at 34. These offsets hold because `good` has no chunk
  // before its format.
  auto with16 = [&](std::size_t at, std::uint16_t value) {
    Bytes b = good;
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return b;
  };
  // Cutting at 36 ends the file just before the data chunk. Three bytes of stereo 16-bit are less
  // than one 4-byte frame, so nothing playable is left.
  const Case cases[] = {
      {"empty", {}},
      {"not RIFF", with16(0, 0x5858)},
      {"samples claim more than the file has", MakeWave(1, 16, {}, 100, 10)},
      {"no whole frame of samples", MakeWave(2, 16, {}, 3, 3)},
      {"a chunk length past the end", MakeWave(1, 16, {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F}, 10, 10)},
      {"not PCM", with16(20, 3)},
      {"three channels", with16(22, 3)},
      {"24-bit", with16(34, 24)},
      {"frame size wrong", with16(32, 7)},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
      {"no format chunk", [] {
         // The length 12 is right for "WAVE" and an empty data chunk, so the RIFF header itself is
         // consistent.
         Bytes b = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFileSound sound;
    char error[128] = "";
    EXPECT_FALSE(ReadWaveFile(c.bytes.data(), c.bytes.size(), sound, error, sizeof error));
    // A refusal must also leave a message for the caller to show.
    EXPECT_NE(error[0], '\0');
  }
}

TEST(WaveFile, LoadsAnEffectFileByItsName) {
  // The files are written and loaded by bare name, so both sides must share this working
  // directory.
  ScratchWorkingDir dir("wave-file");
  ASSERT_TRUE(dir.Ok());
  // The bytes-a-second field left at 0: the reader works it out from the rate and frame size.
  Bytes good = MakeWave(1, 8, {}, 6, 6);
  std::fill(good.begin() + 28, good.begin() + 32, 0);
  // The stream closes when the lambda returns, so each file is complete before it is loaded.
  const auto write = [](const char* name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("ok.wav", good);
  // One byte over the limit. The zeros are no RIFF file either, so the message expected below
  // shows that size is judged before content.
  write("big.wav", Bytes(kMaxEffectFileBytes + 1, 0));
  // Twenty bytes end right after the format chunk's header, which still promises 16 more.
  write("bad.wav", Bytes(good.begin(), good.begin() + 20));

  Bytes bytes;
  WaveFileSound sound;
  char error[128] = "";
  ASSERT_TRUE(LoadWaveFile("ok.wav", bytes, sound, error, sizeof error)) << error;
  // The loaded bytes keep the zeroed field; the rate worked out, 22050 * 1, appears only in
  // `sound.format`.
  EXPECT_EQ(bytes, good);
  EXPECT_EQ(sound.dataOffset, 44u);
  EXPECT_EQ(sound.dataBytes, 6u);
  EXPECT_EQ(sound.format.avgBytesPerSec, 22050u);

  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"missing.wav", "cannot be opened"},
      {"big.wav", "too large for an effect"},
      {"bad.wav", "a chunk runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LoadWaveFile(c.name, bytes, sound, error, sizeof error));
    // The text is compared exactly, so rewording a message in the reader means changing it here
    // too.
    EXPECT_STREQ(error, c.error);
  }
}

}  // namespace
