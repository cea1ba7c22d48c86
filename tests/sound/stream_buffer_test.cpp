// stream_buffer_test.cpp -- the streaming buffer and its worker on the headless output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "memory_reader.h"
#include "platform/headless/audio_output.h"
#include "sound/stream_buffer.h"
#include "sound_fixture.h"

namespace {

constexpr std::uint32_t kSegment = 40;  // block align 4 at 50 frames a second
constexpr std::uint32_t kSilence = 0;   // a frame value no MemoryReader frame has

// Who refills: the stream buffer's worker thread, or the frame where the output runs no threads.
enum class Refills { kWorker, kFrame };

// An output, a device on it and one stream buffer playing a MemoryReader.
class StreamRig {
 public:
  explicit StreamRig(std::shared_ptr<MemoryReader> source, Refills refills = Refills::kWorker)
      : reader(std::move(source)), refills(refills) {
    output.workerThreads = refills == Refills::kWorker;
    EXPECT_TRUE(device.Create(&output));
    EXPECT_TRUE(stream.Create(device, reader));
  }

  HeadlessAudioBuffer& Buffer() { return *output.buffers.back(); }

  // Plays one segment as the device would and waits until the worker has handled the
  // notification it passed. Returns the frame values heard (empty while stopped).
  std::vector<std::uint32_t> PlaySegment() {
    const std::uint32_t handled = stream.GetHandledNotifications();
    std::uint8_t bytes[kSegment];
    const std::uint32_t got = Buffer().Advance(kSegment, bytes);
    if (got == 0) {
      return {};
    }
    EXPECT_EQ(got, kSegment);
    if (refills == Refills::kFrame) {
      // Nothing refills on its own; the frame that follows does.
      EXPECT_EQ(stream.GetHandledNotifications(), handled) << "a worker refilled";
      stream.ServeNotificationsFromFrame();
      EXPECT_EQ(stream.GetHandledNotifications(), handled + 1) << "the frame did not refill";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (refills == Refills::kWorker && stream.GetHandledNotifications() == handled) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the worker never handled the notification";
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::vector<std::uint32_t> frames(kSegment / 4);
    std::memcpy(frames.data(), bytes, kSegment);
    return frames;
  }

  // Plays segments until the buffer stops itself or limit segments have been heard.
  std::vector<std::uint32_t> PlayUpTo(int limit) {
    std::vector<std::uint32_t> heard;
    for (int i = 0; i < limit; ++i) {
      const std::vector<std::uint32_t> frames = PlaySegment();
      if (frames.empty()) {
        break;
      }
      heard.insert(heard.end(), frames.begin(), frames.end());
    }
    return heard;
  }

  HeadlessAudioOutput output;
  CDirectSound device;
  std::shared_ptr<MemoryReader> reader;
  Refills refills;
  CStreamSoundBuffer stream;  // last: destroyed first, while the output still exists
};

// Frame values first..last-1 (frame i sounds as value i + 1).
void AppendFrames(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t i = first; i < last; ++i) {
    out.push_back(i + 1);
  }
}

void AppendSilenceToSegmentEnd(std::vector<std::uint32_t>& out) {
  while (out.size() % (kSegment / 4) != 0) {
    out.push_back(kSilence);
  }
}

TEST(StreamBufferSizing, SegmentsAreAboutThreeSixteenthsOfASecondInWholeFrames) {
  const struct {
    std::uint16_t align;
    std::uint32_t rate;
    std::uint32_t segment;
  } cases[] = {{4, 50, 40}, {2, 50, 18}, {4, 44100, 33076}, {2, 22050, 8268}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " rate " << c.rate);
    struct SizedReader : MemoryReader {
      SizedReader(std::uint16_t a, std::uint32_t r) : MemoryReader(10), align(a), rate(r) {}
      PcmFormat GetFormat() override { return {1, 1, rate, rate * align, align, 16}; }
      std::uint16_t align;
      std::uint32_t rate;
    };
    HeadlessAudioOutput output;
    CDirectSound device;
    ASSERT_TRUE(device.Create(&output));
    CStreamSoundBuffer stream;
    ASSERT_TRUE(stream.Create(device, std::make_shared<SizedReader>(c.align, c.rate)));
    EXPECT_EQ(stream.GetSegmentSize(), c.segment);
    ASSERT_EQ(output.buffers.size(), 1u);
    HeadlessAudioBuffer& buffer = *output.buffers[0];
    EXPECT_EQ(buffer.Size(), 16 * c.segment);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t k = 1; k <= 15; ++k) {
      expected.push_back(k * c.segment);
    }
    expected.push_back(16 * c.segment - 1);
    EXPECT_EQ(buffer.NotificationPositions(), expected);
    EXPECT_FALSE(buffer.IsPlaying());  // made, not started
  }
}

TEST(StreamBufferCreate, FailsWithoutDeviceReaderOrBuffer) {
  HeadlessAudioOutput output;
  CDirectSound noDevice;
  CStreamSoundBuffer stream;
  EXPECT_FALSE(stream.Create(noDevice, std::make_shared<MemoryReader>(10)));
  CDirectSound device;
  ASSERT_TRUE(device.Create(&output));
  EXPECT_FALSE(stream.Create(device, nullptr));
  output.failCreateBuffer = true;
  EXPECT_FALSE(stream.Create(device, std::make_shared<MemoryReader>(10)));
  // An entry without a buffer does nothing and says so.
  std::int32_t volume = 5;
  EXPECT_FALSE(stream.Play());
  EXPECT_FALSE(stream.Stop());
  EXPECT_FALSE(stream.IsPlaying());
  EXPECT_FALSE(stream.SetVolume(-100));
  EXPECT_FALSE(stream.GetVolume(&volume));
  EXPECT_EQ(volume, 5);
}

TEST(StreamBufferPlay, ThreeSegmentSoundStopsAtTheThirdNotificationWithSilenceAfter) {
  StreamRig rig(std::make_shared<MemoryReader>(25));  // two and a half segments
  ASSERT_TRUE(rig.stream.Play());
  EXPECT_TRUE(rig.stream.IsPlaying());
  const std::vector<std::uint32_t> heard = rig.PlayUpTo(100);
  std::vector<std::uint32_t> expected;
  AppendFrames(expected, 0, 25);
  AppendSilenceToSegmentEnd(expected);
  EXPECT_EQ(heard, expected);
  EXPECT_FALSE(rig.stream.IsPlaying());
  EXPECT_EQ(rig.Buffer().Cursor(), 3 * kSegment);
  // Every segment after the sound holds silence (the worker's last refill included).
  std::vector<std::uint8_t> rest(13 * kSegment);
  ASSERT_TRUE(rig.Buffer().PlayLooping());
  ASSERT_EQ(rig.Buffer().Advance(static_cast<std::uint32_t>(rest.size()), rest.data()),
            rest.size());
  EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), static_cast<long>(rest.size()));
}

struct LoopCase {
  const char* name;
  std::uint32_t length, loopStart, loopEnd;
  std::int32_t loopCount;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // frames heard, in order
  bool stops;  // after the spans (and silence to the segment's end) the buffer stops itself
};

void PrintTo(Refills refills, std::ostream* out) {
  *out << (refills == Refills::kWorker ? "worker" : "frame");
}

// The same refill logic whoever runs it: the worker on a native output, the frame in a browser.
class StreamBufferRefills : public testing::TestWithParam<Refills> {};

TEST_P(StreamBufferRefills, LoopsAndEndsFollowTheReadersLoopPoints) {
  const LoopCase cases[] = {
      {"no loop, many refills round the ring", 400, 0, 0, 0, {{0, 400}}, true},
      {"endless loop", 50, 10, 30, -1, {{0, 30}, {10, 30}, {10, 30}, {10, 30}, {10, 30},
                                        {10, 30}, {10, 30}, {10, 30}, {10, 30}, {10, 30},
                                        {10, 30}, {10, 30}, {10, 30}}, false},
      {"two loops then the rest", 50, 10, 30, 2, {{0, 30}, {10, 30}, {10, 30}, {30, 50}}, true},
      {"loop start after loop end, counted", 50, 30, 20, 1, {{0, 20}, {30, 50}}, true},
      {"loop start at loop end, endless", 50, 20, 20, -1, {{0, 20}}, false},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<MemoryReader>(c.length);
    reader->loopStart = c.loopStart;
    reader->loopEnd = c.loopEnd;
    reader->loopCount = c.loopCount;
    StreamRig rig(reader, GetParam());
    ASSERT_TRUE(rig.stream.Play());
    std::vector<std::uint32_t> expected;
    for (const auto& [first, last] : c.spans) {
      AppendFrames(expected, first, last);
    }
    const int segments = static_cast<int>((expected.size() + 9) / 10) + 6;
    const std::vector<std::uint32_t> heard = rig.PlayUpTo(segments);
    if (c.stops) {
      AppendSilenceToSegmentEnd(expected);
      EXPECT_EQ(heard, expected);
      EXPECT_FALSE(rig.stream.IsPlaying());
    } else {
      ASSERT_EQ(heard.size(), static_cast<size_t>(segments) * 10);
      const std::vector<std::uint32_t> start(heard.begin(), heard.begin() + expected.size());
      EXPECT_EQ(start, expected);
      EXPECT_TRUE(rig.stream.IsPlaying());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, StreamBufferRefills, testing::Values(Refills::kWorker, Refills::kFrame));

TEST(StreamBufferPlay, ReaderEndingEarlyPlaysSilenceForever) {
  auto reader = std::make_shared<MemoryReader>(60);
  reader->available = 25;
  StreamRig rig(reader);
  ASSERT_TRUE(rig.stream.Play());
  const std::vector<std::uint32_t> heard = rig.PlayUpTo(40);
  ASSERT_EQ(heard.size(), 400u);
  std::vector<std::uint32_t> expected;
  AppendFrames(expected, 0, 25);
  expected.resize(400, kSilence);
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(rig.stream.IsPlaying());
}

TEST(StreamBufferPlay, PlayRestartsFromTheFirstFrame) {
  StreamRig rig(std::make_shared<MemoryReader>(400));
  ASSERT_TRUE(rig.stream.Play());
  rig.PlayUpTo(3);
  ASSERT_TRUE(rig.stream.Play());
  EXPECT_TRUE(rig.stream.IsPlaying());
  EXPECT_EQ(rig.Buffer().Cursor(), 0u);
  std::vector<std::uint32_t> expected;
  AppendFrames(expected, 0, 200);
  EXPECT_EQ(rig.PlayUpTo(20), expected);
}

TEST(StreamBufferPlay, StopHaltsAndVolumePassesThrough) {
  StreamRig rig(std::make_shared<MemoryReader>(400));
  ASSERT_TRUE(rig.stream.Play());
  EXPECT_TRUE(rig.stream.Stop());
  EXPECT_FALSE(rig.stream.IsPlaying());
  EXPECT_TRUE(rig.PlayUpTo(1).empty());
  EXPECT_TRUE(rig.stream.SetVolume(-1500));
  std::int32_t volume = 0;
  EXPECT_TRUE(rig.stream.GetVolume(&volume));
  EXPECT_EQ(volume, -1500);
  EXPECT_FALSE(rig.stream.SetVolume(1));  // above full volume
}

TEST(StreamBufferCreate, CreatingAgainRetiresTheWorkerBufferAndReader) {
  HeadlessAudioOutput output;
  CDirectSound device;
  ASSERT_TRUE(device.Create(&output));
  CStreamSoundBuffer stream;
  auto reader = std::make_shared<MemoryReader>(400);
  std::weak_ptr<MemoryReader> first = reader;
  ASSERT_TRUE(stream.Create(device, std::move(reader)));
  // Counted with one worker running: sanitizers start helper threads of their own on the
  // first thread a program makes.
  const int threads = CountThreads();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(stream.Create(device, std::make_shared<MemoryReader>(400)));
    ASSERT_TRUE(stream.Play());
  }
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(output.buffers.size(), 1u);
  EXPECT_EQ(CountThreads(), threads);
}

TEST(StreamBufferDestroy, NeverCreatedAndPlayingEntriesBothGoQuietly) {
  { CStreamSoundBuffer never; }
  HeadlessAudioOutput output;
  {
    CDirectSound device;
    ASSERT_TRUE(device.Create(&output));
    CStreamSoundBuffer stream;
    auto reader = std::make_shared<MemoryReader>(4000);
    ASSERT_TRUE(stream.Create(device, reader));
    ASSERT_TRUE(stream.Play());
    // Notifications waiting as destruction begins must not keep the worker alive.
    output.buffers.back()->Advance(16 * kSegment);
  }
  EXPECT_TRUE(output.buffers.empty());
  EXPECT_EQ(output.openCount, 0);
}

}  // namespace
