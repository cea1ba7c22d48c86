// ogg_reader_test.cpp -- the music reader against the reference decoder, its end/seek/open rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/ogg_file_reader.h"
#include "sound_fixture.h"
#include "support/scratch_dir.h"

namespace {

// How far a sample may stray from oggdec's: the build says, by the decoder under the reader.
constexpr int kPcmTolerance = OGG_READER_PCM_TOLERANCE;

// The largest difference between two decodes of 16-bit little-endian samples of equal length.
int MaxSampleDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int largest = 0;
  for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
    const int x = static_cast<std::int16_t>(a[i] | a[i + 1] << 8);
    const int y = static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
    largest = std::max(largest, std::abs(x - y));
  }
  return largest;
}

std::vector<std::uint8_t> ReadAll(COggFileReader& reader, std::uint32_t step = 4096) {
  std::vector<std::uint8_t> pcm;
  std::vector<std::uint8_t> chunk(step);
  for (;;) {
    std::uint32_t got = 0;
    EXPECT_TRUE(reader.Read(chunk.data(), step, &got));
    pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got);
    if (got < step) {
      return pcm;
    }
  }
}

class OggReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.Ok()); }
  ScratchWorkingDir scratch{"sound"};
};

struct FormatCase {
  int channels;
  long rate;
  std::uint32_t frames;
};

TEST_F(OggReaderTest, DecodesToTheFormatLengthAndPcmOfTheReferenceDecoder) {
  const FormatCase cases[] = {{2, 44100, 30000}, {1, 22050, 11025}, {2, 8000, 1}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
    const std::string path = scratch.File("tone.ogg");
    ASSERT_TRUE(WriteTestOgg(path, c.frames, c.channels, c.rate));
    COggFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    const PcmFormat f = reader.GetFormat();
    const auto align = static_cast<std::uint16_t>(c.channels * 2);
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samplesPerSec, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(f.avgBytesPerSec, static_cast<std::uint32_t>(c.rate) * align);
    EXPECT_EQ(f.blockAlign, align);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(reader.GetLength(), c.frames);
    EXPECT_EQ(reader.GetLoopStart(), 0u);
    EXPECT_EQ(reader.GetLoopEnd(), c.frames);
    EXPECT_EQ(reader.GetLoopCount(), 0);

    // An odd number of whole frames per read: decoder packets split across reads must still
    // line up. (A count that is not a whole frame ends the data, as any decoder refusal does.)
    const std::vector<std::uint8_t> ours = ReadAll(reader, 4004);
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(DecodeWithOggdec(path, &reference));
    EXPECT_EQ(ours.size(), static_cast<size_t>(c.frames) * align);
    EXPECT_EQ(reference.size(), ours.size());
    EXPECT_LE(MaxSampleDifference(ours, reference), kPcmTolerance) << "our PCM strays from oggdec -R";
  }
}

TEST_F(OggReaderTest, IsLongOnlyBeyondThreeSecondsAt44100) {
  const struct {
    std::uint32_t frames;
    bool isLong;
  } cases[] = {{132300, false}, {132301, true}};
  for (const auto& c : cases) {
    const std::string path = scratch.File("long.ogg");
    ASSERT_TRUE(WriteTestOgg(path, c.frames, 1, 8000));
    COggFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetLength(), c.frames);
    EXPECT_EQ(reader.IsLong(), c.isLong) << c.frames;
  }
}

TEST_F(OggReaderTest, EndIsReportedByReadAndClearedBySeek) {
  const std::string path = scratch.File("tone.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 5000, 2, 44100));
  COggFileReader reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_FALSE(reader.IsEnd());
  const std::vector<std::uint8_t> first = ReadAll(reader);
  EXPECT_TRUE(reader.IsEnd());

  // At the end: true, nothing read, still at the end.
  std::uint8_t byte = 0;
  std::uint32_t got = 99;
  EXPECT_TRUE(reader.Read(&byte, 1, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(reader.IsEnd());

  ASSERT_TRUE(reader.Seek(0));
  EXPECT_FALSE(reader.IsEnd());
  EXPECT_EQ(reader.Tell(), 0u);
  EXPECT_EQ(ReadAll(reader), first);

  // Seeking into the middle reads what the full decode holds there; a null count is allowed.
  ASSERT_TRUE(reader.Seek(1000));
  EXPECT_EQ(reader.Tell(), 1000u);
  std::vector<std::uint8_t> middle(400);
  EXPECT_TRUE(reader.Read(middle.data(), 400, nullptr));
  EXPECT_EQ(std::memcmp(middle.data(), first.data() + 1000 * 4, 400), 0);
  EXPECT_EQ(reader.Tell(), 1100u);

  EXPECT_FALSE(reader.Seek(6000));  // beyond the end: refused, the end flag unchanged
}

TEST_F(OggReaderTest, SecondOpenIsRefusedAndLeavesTheFirstFileWhereItWas) {
  const std::string path = scratch.File("tone.ogg");
  const std::string other = scratch.File("other.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 5000, 2, 44100));
  ASSERT_TRUE(WriteTestOgg(other, 900, 1, 8000));
  COggFileReader reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  ASSERT_TRUE(reader.Seek(1234));
  const int descriptors = CountOpenDescriptors();
  EXPECT_FALSE(reader.Open(other.c_str()));
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.Tell(), 1234u);
  EXPECT_EQ(reader.GetLength(), 5000u);
}

TEST_F(OggReaderTest, ClosedReaderRefusesEverythingAndCanBeOpenedAgain) {
  const std::string path = scratch.File("tone.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 5000, 2, 44100));
  const int descriptors = CountOpenDescriptors();
  COggFileReader reader;
  reader.Close();  // never opened: nothing happens
  EXPECT_FALSE(reader.IsOpen());
  std::uint8_t buffer[16];
  std::uint32_t got = 77;
  EXPECT_FALSE(reader.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 77u);
  EXPECT_FALSE(reader.Seek(0));
  EXPECT_EQ(reader.Tell(), 0u);

  ASSERT_TRUE(reader.Open(path.c_str()));
  const std::vector<std::uint8_t> first = ReadAll(reader);
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetLength(), 5000u);  // kept after Close
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  reader.Close();

  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_FALSE(reader.IsEnd());
  EXPECT_EQ(ReadAll(reader), first);
}

TEST_F(OggReaderTest, FilesThatAreNotVorbisAreRefusedWithoutLeakingTheFile) {
  const std::string wav = scratch.File("effect.wav");
  ASSERT_TRUE(WriteTestWav(wav, 1000, 2, 44100));
  const std::string empty = scratch.File("empty.ogg");
  ASSERT_TRUE(WriteWholeFile(empty, {}));
  const std::string text = scratch.File("text.ogg");
  ASSERT_TRUE(WriteWholeFile(text, {'O', 'g', 'g', 'S', 0, 0, 'x'}));
  // Cut inside the first page, which holds the stream's format.
  const std::string cut = scratch.File("cut.ogg");
  ASSERT_TRUE(WriteTestOgg(cut, 5000, 2, 44100));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(cut, &bytes));
  bytes.resize(40);
  ASSERT_TRUE(WriteWholeFile(cut, bytes));
  const std::string paths[] = {wav, empty, text, cut, scratch.File("missing.ogg"), scratch.File("")};
  const int descriptors = CountOpenDescriptors();
  for (const std::string& path : paths) {
    COggFileReader reader;
    EXPECT_FALSE(reader.Open(path.c_str())) << path;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(CountOpenDescriptors(), descriptors) << path;
  }
}

TEST_F(OggReaderTest, DamagedOrCutFileEndsTheDataEarlyInsteadOfFailing) {
  const std::string path = scratch.File("damaged.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 441000, 2, 44100));
  std::vector<std::uint8_t> whole;
  ASSERT_TRUE(ReadWholeFile(path, &whole));
  const size_t threeQuarters = whole.size() * 3 / 4;
  {
    SCOPED_TRACE("a damaged page");
    // Spoil a few bytes of one audio page three quarters in: its checksum fails and the decoder
    // meets a hole there. The headers (the first few kilobytes) and the last page survive, so
    // the length is the whole stream's.
    std::vector<std::uint8_t> bytes = whole;
    for (size_t i = threeQuarters; i < threeQuarters + 64; ++i) {
      bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ 0x5A);
    }
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    COggFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetLength(), 441000u);
    const std::vector<std::uint8_t> pcm = ReadAll(reader);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_GT(pcm.size(), 0u);
    EXPECT_LT(pcm.size(), static_cast<size_t>(reader.GetLength()) * 4);
  }
  {
    SCOPED_TRACE("a file cut off inside a page");
    // The last whole page says how long the stream is, and the data ends exactly there: the
    // packet the cut page began is dropped, not played short.
    ASSERT_TRUE(WriteWholeFile(path, {whole.begin(), whole.begin() + threeQuarters}));
    COggFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_GT(reader.GetLength(), 0u);
    EXPECT_LT(reader.GetLength(), 441000u);
    const std::vector<std::uint8_t> pcm = ReadAll(reader);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(pcm.size(), static_cast<size_t>(reader.GetLength()) * 4);
  }
}

TEST_F(OggReaderTest, OpenWithoutAPathReadsTheMusicFileOfTheCurrentDirectory) {
  COggFileReader missing;
  EXPECT_FALSE(missing.Open());
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 3000, 2, 44100));
  COggFileReader reader;
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.GetLength(), 3000u);
}

}  // namespace
