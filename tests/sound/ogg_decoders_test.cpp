// ogg_decoders_test.cpp -- libvorbisfile and stb_vorbis under the music reader, one against the
// other: the game's music, seeks, damaged and cut files, and stb_vorbis opened beside a seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/ogg_decoder.h"
#include "sound/ogg_file_reader.h"
#include "sound/ogg_pages.h"
#include "sound_fixture.h"
#include "support/scratch_dir.h"

namespace {

using DecoderFactory = std::unique_ptr<COggDecoder> (*)();

// Null when the file does not open or holds no stream the decoder takes.
std::unique_ptr<COggDecoder> OpenWith(DecoderFactory create, const std::string& path) {
  OggFileSource source;
  if (!OpenOggFileSource(path.c_str(), &source)) {
    return nullptr;
  }
  std::unique_ptr<COggDecoder> decoder = create();
  if (!decoder->Open(source)) {
    return nullptr;
  }
  return decoder;
}

struct Decoded {
  std::vector<std::int16_t> pcm;
  long last = 0;  // what the Read that ended the data said: 0 the end, negative a hole
};

// Reads up to maxFrames frames, 1001 at a time: an odd count, so reads end inside packets.
Decoded ReadFrames(COggDecoder& decoder, int channels, std::size_t maxFrames) {
  constexpr std::size_t kStep = 1001;
  Decoded out;
  std::vector<std::int16_t> chunk(kStep * channels);
  while (out.pcm.size() < maxFrames * channels) {
    const std::size_t frames = std::min(kStep, maxFrames - out.pcm.size() / channels);
    out.last = decoder.Read(chunk.data(), static_cast<int>(frames * channels * 2));
    if (out.last <= 0) {
      break;
    }
    out.pcm.insert(out.pcm.end(), chunk.begin(), chunk.begin() + out.last / 2);
  }
  return out;
}

Decoded ReadToEnd(COggDecoder& decoder, int channels) {
  return ReadFrames(decoder, channels, std::size_t{1} << 32);
}

// The largest difference over the samples both hold.
int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    largest = std::max(largest, std::abs(a[i] - b[i]));
  }
  return largest;
}

// The game's music, built into the game folder, decoded whole once by each decoder.
class OggDecodersMusicTest : public ::testing::Test {
 protected:
  struct Whole {
    std::unique_ptr<COggDecoder> decoder;
    OggStreamInfo info;
    Decoded decoded;
  };

  static void SetUpTestSuite() {
    const std::string path = std::string(QUOLVA_GAME_DIR) + "/" + kMusicFileName;
    for (auto [whole, create] : {std::pair{&s_vorbisFile, &CreateVorbisFileDecoder},
                                 std::pair{&s_stb, &CreateStbVorbisDecoder}}) {
      whole->decoder = OpenWith(create, path);
      if (whole->decoder != nullptr) {
        whole->info = whole->decoder->GetInfo();
        whole->decoded = ReadToEnd(*whole->decoder, whole->info.channels);
      }
    }
  }
  static void TearDownTestSuite() {
    s_vorbisFile = Whole{};
    s_stb = Whole{};
  }
  void SetUp() override {
    ASSERT_NE(s_vorbisFile.decoder, nullptr) << "libvorbisfile does not open the game's music";
    ASSERT_NE(s_stb.decoder, nullptr) << "stb_vorbis does not open the game's music";
  }

  static Whole s_vorbisFile;
  static Whole s_stb;
};
OggDecodersMusicTest::Whole OggDecodersMusicTest::s_vorbisFile;
OggDecodersMusicTest::Whole OggDecodersMusicTest::s_stb;

TEST_F(OggDecodersMusicTest, BothGiveTheSameFormatLengthAndSamplesWithinOneStep) {
  const OggStreamInfo& a = s_vorbisFile.info;
  const OggStreamInfo& b = s_stb.info;
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.rate, 44100);
  EXPECT_GT(a.totalFrames, 44100);
  EXPECT_EQ(b.channels, a.channels);
  EXPECT_EQ(b.rate, a.rate);
  EXPECT_EQ(b.totalFrames, a.totalFrames);

  const std::size_t samples = static_cast<std::size_t>(a.totalFrames) * 2;
  EXPECT_EQ(s_vorbisFile.decoded.pcm.size(), samples);
  EXPECT_EQ(s_stb.decoded.pcm.size(), samples);
  EXPECT_EQ(s_vorbisFile.decoded.last, 0);
  EXPECT_EQ(s_stb.decoded.last, 0);
  EXPECT_LE(MaxDifference(s_vorbisFile.decoded.pcm, s_stb.decoded.pcm), 1);
  for (Whole* whole : {&s_vorbisFile, &s_stb}) {
    EXPECT_EQ(whole->decoder->Tell(), a.totalFrames);
  }
}

TEST_F(OggDecodersMusicTest, SeeksReadWhatTheWholeDecodeHoldsThere) {
  const auto length = static_cast<std::uint32_t>(s_vorbisFile.info.totalFrames);
  // Out of order, so no seek can lean on where the last one left the decoder: the middle, near
  // the end, the start (the loop restart), the end itself, one frame in.
  const std::uint32_t positions[] = {length / 2, length - 3000, 0, length / 3,
                                     length - 1, length,        1, length / 2 + 1};
  constexpr std::size_t kFrames = 2048;
  for (Whole* whole : {&s_vorbisFile, &s_stb}) {
    COggDecoder& decoder = *whole->decoder;
    const std::vector<std::int16_t>& all = whole->decoded.pcm;
    for (const std::uint32_t position : positions) {
      SCOPED_TRACE(testing::Message() << (whole == &s_stb ? "stb_vorbis" : "libvorbisfile")
                                      << " at frame " << position);
      ASSERT_TRUE(decoder.Seek(position));
      EXPECT_EQ(decoder.Tell(), position);
      const Decoded got = ReadFrames(decoder, 2, kFrames);
      const std::size_t expected = std::min<std::size_t>(kFrames, length - position);
      ASSERT_EQ(got.pcm.size(), expected * 2);
      EXPECT_TRUE(std::equal(got.pcm.begin(), got.pcm.end(), all.begin() + position * 2))
          << "what a seek reads differs from the whole decode";
      EXPECT_EQ(decoder.Tell(), position + expected);
    }
    // Beyond the end: refused, and the decoder stays where it was.
    ASSERT_TRUE(decoder.Seek(1000));
    EXPECT_FALSE(decoder.Seek(length + 1));
    EXPECT_EQ(decoder.Tell(), 1000);
  }
}

// Page i of a well-formed file starts at the returned offset i; the last entry is the size.
std::vector<std::size_t> PageStarts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 27 <= bytes.size()) {
    starts.push_back(at);
    std::size_t size = 27 + bytes[at + 26];
    for (std::size_t i = 0; i < bytes[at + 26]; ++i) {
      size += bytes[at + 27 + i];
    }
    at += size;
  }
  starts.push_back(bytes.size());
  return starts;
}

using Bytes = std::vector<std::uint8_t>;

// After a change inside the page at start, so the change is read rather than dropped.
void SetPageChecksum(Bytes& bytes, std::size_t start) {
  std::size_t size = 27 + bytes[start + 26];
  for (std::size_t i = 0; i < bytes[start + 26]; ++i) {
    size += bytes[start + 27 + i];
  }
  const std::uint32_t crc = OggPageCrc(bytes.data() + start, size);
  for (int i = 0; i < 4; ++i) {
    bytes[start + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
}

struct FileCase {
  const char* name;
  // Changes ten seconds of stereo music, given where its pages start.
  std::function<void(Bytes&, const std::vector<std::size_t>&)> change;
};

TEST(OggDecodersTest, DamagedCutAndForeignFilesGetTheSameAnswerFromBoth) {
  ScratchDir scratch("ogg-decoders");
  ASSERT_TRUE(scratch.Ok());
  const std::string path = scratch.File("music.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 441000, 2, 44100));
  Bytes whole;
  ASSERT_TRUE(ReadWholeFile(path, &whole));
  const std::vector<std::size_t> pages = PageStarts(whole);
  // Page 0 holds the stream's format, page 1 the comment and setup headers; the sound runs from
  // page 2 to the last (pages.size() - 2).
  ASSERT_GE(pages.size(), 9u);
  const std::size_t middle = pages.size() / 2;

  const FileCase cases[] = {
      {"whole", [](Bytes&, auto&) {}},
      {"empty", [](Bytes& b, auto&) { b.clear(); }},
      {"a capture pattern and nothing else",
       [](Bytes& b, auto&) { b = {'O', 'g', 'g', 'S', 0, 0, 'x'}; }},
      {"cut inside the first page", [](Bytes& b, auto&) { b.resize(40); }},
      {"cut inside the setup header", [](Bytes& b, auto& p) { b.resize(p[2] - 100); }},
      {"cut after the headers", [](Bytes& b, auto& p) { b.resize(p[2]); }},
      {"cut inside the first sound page", [](Bytes& b, auto& p) { b.resize(p[2] + 50); }},
      {"cut after the first sound page", [](Bytes& b, auto& p) { b.resize(p[3]); }},
      {"cut ten bytes into a sound page", [=](Bytes& b, auto& p) { b.resize(p[middle] + 10); }},
      {"cut inside a sound page's body", [=](Bytes& b, auto& p) { b.resize(p[middle] + 600); }},
      {"cut at a page boundary", [=](Bytes& b, auto& p) { b.resize(p[middle]); }},
      {"the last page missing", [](Bytes& b, auto& p) { b.resize(p[p.size() - 2]); }},
      {"a sound page damaged",
       [=](Bytes& b, auto& p) {
         for (std::size_t i = p[middle] + 200; i < p[middle] + 264; ++i) b[i] ^= 0x5A;
       }},
      {"the last page damaged", [](Bytes& b, auto& p) { b[p[p.size() - 2] + 100] ^= 0x01; }},
      {"a sound page missing",
       [=](Bytes& b, auto& p) { b.erase(b.begin() + p[middle], b.begin() + p[middle + 1]); }},
      {"the second sound page missing",
       [](Bytes& b, auto& p) { b.erase(b.begin() + p[3], b.begin() + p[4]); }},
      {"bytes between two pages",
       [=](Bytes& b, auto& p) { b.insert(b.begin() + p[middle], 300, 'x'); }},
      {"bytes before the first page", [](Bytes& b, auto&) { b.insert(b.begin(), 100, 0); }},
      {"bytes after the last page", [](Bytes& b, auto&) { b.insert(b.end(), 100, 'x'); }},
      // Page 1 begins with the comment header: type, "vorbis", then the vendor's length.
      {"a comment header whose vendor text is 4 GiB long (or -1 bytes)",
       [](Bytes& b, auto& p) {
         const std::size_t vendorLength = p[1] + 27 + b[p[1] + 26] + 7;
         std::fill_n(b.begin() + vendorLength, 4, 0xFF);
         SetPageChecksum(b, p[1]);
       }},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = whole;
    c.change(bytes, pages);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    std::unique_ptr<COggDecoder> vorbisFile = OpenWith(CreateVorbisFileDecoder, path);
    std::unique_ptr<COggDecoder> stb = OpenWith(CreateStbVorbisDecoder, path);
    ASSERT_EQ(stb != nullptr, vorbisFile != nullptr) << "one decoder opens the file, the other not";
    if (vorbisFile == nullptr) {
      continue;
    }
    const OggStreamInfo a = vorbisFile->GetInfo();
    const OggStreamInfo b = stb->GetInfo();
    EXPECT_EQ(b.channels, a.channels);
    EXPECT_EQ(b.rate, a.rate);
    EXPECT_EQ(b.totalFrames, a.totalFrames);
    const Decoded fromVorbisFile = ReadToEnd(*vorbisFile, a.channels);
    const Decoded fromStb = ReadToEnd(*stb, b.channels);
    EXPECT_EQ(fromStb.pcm.size() / 2, fromVorbisFile.pcm.size() / 2) << "frames decoded";
    EXPECT_LE(MaxDifference(fromVorbisFile.pcm, fromStb.pcm), 1);
    EXPECT_EQ(fromStb.last < 0, fromVorbisFile.last < 0) << "one ends at a hole, the other not";
    EXPECT_EQ(stb->Tell(), vorbisFile->Tell());
    // Whatever happened, a stream that played has its start to loop back to; one without a
    // frame has nowhere to go.
    const bool backToStart = vorbisFile->Seek(0);
    EXPECT_EQ(backToStart, !fromVorbisFile.pcm.empty());
    EXPECT_EQ(stb->Seek(0), backToStart);
  }
}

TEST(OggDecodersTest, MonoAndSurroundFilesDecodeAlikeToo) {
  ScratchDir scratch("ogg-decoders");
  ASSERT_TRUE(scratch.Ok());
  const std::string path = scratch.File("tone.ogg");
  // Not six channels: stb_vorbis decodes the encoder's 5.1 layout at 44.1 and 48 kHz wrongly.
  const struct {
    int channels;
    long rate;
  } cases[] = {{1, 22050}, {3, 44100}, {5, 48000}, {8, 44100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
    ASSERT_TRUE(WriteTestOgg(path, 20000, c.channels, c.rate));
    std::unique_ptr<COggDecoder> vorbisFile = OpenWith(CreateVorbisFileDecoder, path);
    std::unique_ptr<COggDecoder> stb = OpenWith(CreateStbVorbisDecoder, path);
    ASSERT_NE(vorbisFile, nullptr);
    ASSERT_NE(stb, nullptr);
    EXPECT_EQ(stb->GetInfo().channels, c.channels);
    EXPECT_EQ(stb->GetInfo().rate, c.rate);
    const Decoded a = ReadToEnd(*vorbisFile, c.channels);
    const Decoded b = ReadToEnd(*stb, c.channels);
    EXPECT_EQ(a.pcm.size(), std::size_t{20000} * c.channels);
    EXPECT_EQ(b.pcm.size(), a.pcm.size());
    EXPECT_LE(MaxDifference(a.pcm, b.pcm), 1);
  }
}

// stb_vorbis refills a table all its decoders share on every open, which its seeking reads: a
// new reader opens on the game thread while the stream worker may be seeking in the old one.
// A fault here shows under ThreadSanitizer.
TEST(OggDecodersTest, StbVorbisOpensWhileAnotherOfItsDecodersSeeks) {
  ScratchDir scratch("ogg-decoders");
  ASSERT_TRUE(scratch.Ok());
  const std::string path = scratch.File("music.ogg");
  ASSERT_TRUE(WriteTestOgg(path, 441000, 2, 44100));
  std::unique_ptr<COggDecoder> playing = OpenWith(CreateStbVorbisDecoder, path);
  ASSERT_NE(playing, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> failedSeeks{0};
  std::thread worker([&] {
    for (std::uint32_t frame = 1000; !stop.load(); frame = (frame + 150001) % 441000) {
      if (!playing->Seek(frame)) {
        ++failedSeeks;
      }
    }
  });
  for (int i = 0; i < 30; ++i) {
    EXPECT_NE(OpenWith(CreateStbVorbisDecoder, path), nullptr);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(failedSeeks.load(), 0);
}

}  // namespace
