// sound_setup_test.cpp -- effects and music set-up on the headless output: messages, slots,
// keeping the music going and restarting the game.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/audio_output.h"
#include "platform/host_message_box.h"
#include "sound/effect_slots.h"
#include "sound/ogg_file_reader.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"
#include "sound_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Drives the effect and music set-up against a headless output that can be told to fail, and
// checks what the player would be told and hear. A recording handler takes the place of the
// message box, so tests compare g_messages with exact texts and captions. The code under test
// keeps its state in globals, so the fixture points them at the headless output before a test and
// releases them after it. The music tests move the buffer on by hand with Advance, wait for the
// worker, then look at the stream.
struct Message {
  std::string text;
  std::string caption;
  bool operator==(const Message&) const = default;
};

std::vector<Message> g_messages;

// Both strings are copied into the Message, so the caller's pointers need not outlive the call,
// but neither may be null.
void RecordMessage(const char* text, const char* caption) {
  g_messages.push_back({text, caption});
}

// The output must outlive g_directSound, which gives its device back at exit.
HeadlessAudioOutput& Output() {
  // Allocated once and never deleted, so no destructor runs for it at exit, whatever order the
  // other globals go in.
  static HeadlessAudioOutput* output = new HeadlessAudioOutput;
  return *output;
}

class SoundSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Ok());
    g_messages.clear();
    SetMessageBoxHandler(RecordMessage);
    // The output is shared by all tests, and the failed set-up test ends with failOpen still true,
    // so the switches are put back here.
    Output().failOpen = false;
    Output().failCreateBuffer = false;
    g_pAudioOutput = &Output();
  }
  void TearDown() override {
    // Segments go while the performance still exists, because it is the performance that counts
    // their unloading.
    UnloadSegments();
    ReleaseDirectMusic();
    // This device was never given an output, so the Create below fails. Its result is ignored
    // because only the emptying matters.
    CDirectSound none;
    g_streamBuffer[0].Create(none, nullptr);  // empties entry 0 as destruction would
    g_pAudioOutput = nullptr;
    SetMessageBoxHandler(nullptr);
  }
  // Dereferences g_pPerformance, so call it only between a successful InitDirectMusic and
  // ReleaseDirectMusic.
  HeadlessEffectPerformance& Performance() {
    return dynamic_cast<HeadlessEffectPerformance&>(*g_pPerformance);
  }
  // Built before SetUp and destroyed after TearDown, so it outlasts the releases made there.
  ScratchWorkingDir scratch{"sound"};
};

TEST_F(SoundSetupTest, FailedSetUpShowsItsMessageAndEverythingAfterPlaysNothing) {
  const struct {
    const char* name;
    bool haveOutput;
    bool failOpen;
    const char* message;
  } cases[] = {
      {"no output", false, false, "DirectMusicPerformance8オブジェクトの作成に失敗"},
      {"device refuses", true, true, "DirectMusicPerformance8の初期化に失敗"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    g_pAudioOutput = c.haveOutput ? &Output() : nullptr;
    Output().failOpen = c.failOpen;
    // The file exists, so the failed load below comes from the missing loader and not from a
    // missing file.
    ASSERT_TRUE(WriteTestWav("ケポ_ジ.wav", 100, 2, 44100));
    EXPECT_FALSE(InitDirectMusic());
    EXPECT_EQ(g_messages, (std::vector<Message>{{c.message, "ERROR"}}));
    EXPECT_EQ(g_pPerformance, nullptr);
    g_messages.clear();
    EXPECT_FALSE(LoadSegment(kEffectLaunch, "ケポ_ジ.wav"));  // no loader: quietly nothing
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(g_pSegment[kEffectLaunch], nullptr);
    PlayEffect(kEffectLaunch);
    EXPECT_FALSE(InitDirectSound());
    // The list was last cleared before LoadSegment, so this also shows that PlayEffect put up no
    // message.
    EXPECT_EQ(g_messages, (std::vector<Message>{{"DirectSoundの初期化に失敗", ""}}));
    // Releasing when nothing was ever set up still counts as success.
    EXPECT_TRUE(UnloadSegments());
    EXPECT_TRUE(ReleaseDirectMusic());
  }
}

TEST_F(SoundSetupTest, EffectsLoadIntoTheirSlotsAndANewEffectEndsTheOneSounding) {
  ASSERT_TRUE(WriteTestWav("ケポ_ジ.wav", 100, 2, 44100));
  ASSERT_TRUE(WriteTestWav("ケポ_オ.wav", 100, 2, 44100));
  ASSERT_TRUE(InitDirectMusic());
  ASSERT_NE(g_pLoader, nullptr);
  ASSERT_NE(g_pDefaultAudioPath, nullptr);
  EXPECT_TRUE(LoadSegment(kEffectLaunch, "ケポ_ジ.wav"));
  EXPECT_TRUE(LoadSegment(kEffectMiss, "ケポ_オ.wav"));
  EXPECT_FALSE(LoadSegment(kEffectClear, "ケポ_ク.wav"));  // missing file
  // Comparing the whole list also proves that the two loads that worked showed nothing.
  EXPECT_EQ(g_messages, (std::vector<Message>{{"MIDIファイルのロードに失敗", "ERROR"}}));
  EXPECT_EQ(g_pSegment[kEffectClear], nullptr);
  EXPECT_EQ(Performance().downloads, 2);

  PlayEffect(kEffectLaunch);
  EXPECT_EQ(Performance().sounding, g_pSegment[kEffectLaunch]);
  PlayEffect(kEffectMiss);
  EXPECT_EQ(Performance().sounding, g_pSegment[kEffectMiss]);
  PlayEffect(kEffectClear);  // empty slot: the miss sounds on
  EXPECT_EQ(Performance().sounding, g_pSegment[kEffectMiss]);
  // Three calls but two entries: the empty slot starts nothing.
  EXPECT_EQ(Performance().played.size(), 2u);
  EXPECT_NE(Performance().played[0].find("ケポ_ジ.wav"), std::string::npos);
  EXPECT_NE(Performance().played[1].find("ケポ_オ.wav"), std::string::npos);
}

TEST_F(SoundSetupTest, ReloadingASlotReleasesTheEffectHeldThereAndShutdownReleasesAll) {
  ASSERT_TRUE(WriteTestWav("ケポ_ジ.wav", 100, 2, 44100));
  ASSERT_TRUE(InitDirectMusic());
  // Taken after InitDirectMusic, so it includes the performance's own opening of the device.
  const int opens = Output().openCount;
  for (int restart = 0; restart < 3; ++restart) {
    EXPECT_TRUE(LoadSegment(kEffectLaunch, "ケポ_ジ.wav"));
  }
  // The first load finds the slot empty and the next two each release what is there, giving 2.
  // UnloadSegments then makes it 3.
  EXPECT_EQ(Performance().unloads, 2);
  EXPECT_TRUE(UnloadSegments());
  EXPECT_EQ(Performance().unloads, 3);
  EXPECT_EQ(g_pSegment[kEffectLaunch], nullptr);
  EXPECT_TRUE(ReleaseDirectMusic());
  EXPECT_EQ(g_pPerformance, nullptr);
  EXPECT_EQ(g_pLoader, nullptr);
  EXPECT_EQ(g_pAudioPath1, nullptr);
  EXPECT_EQ(Output().openCount, opens - 1);  // the performance gave the device back
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(SoundSetupTest, MusicFileMissingOrNoDeviceShowsItsMessageAndStaysSilent) {
  // No device yet: the reader opens but the buffer cannot be made.
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 4410, 2, 44100));
  EXPECT_FALSE(CreateMusic());
  EXPECT_EQ(g_messages, (std::vector<Message>{{"SoundBufferの生成に失敗", ""}}));
  g_messages.clear();

  ASSERT_TRUE(InitDirectSound());
  // With a device present and the file gone, the failure moves from making the buffer to opening
  // the reader.
  ASSERT_EQ(std::remove(kMusicFileName), 0);
  EXPECT_FALSE(CreateMusic());
  EXPECT_EQ(g_messages, (std::vector<Message>{{"OGGファイルの参照に失敗", ""}}));
  KeepMusicPlaying();
  EXPECT_FALSE(g_streamBuffer[0].IsPlaying());
}

TEST_F(SoundSetupTest, MusicStartsAgainFromItsFirstSampleInThePlayFrameAfterItEnds) {
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 4410, 2, 44100));  // a tenth of a second
  // Two channels of 16 bits make 4 bytes a frame, so 4410 frames are 17640 bytes.
  std::vector<std::uint8_t> decoded(4410 * 4);
  {
    COggFileReader reference;
    ASSERT_TRUE(reference.Open());
    ASSERT_TRUE(reference.Read(decoded.data(), static_cast<std::uint32_t>(decoded.size()), nullptr));
  }
  ASSERT_TRUE(InitDirectSound());
  ASSERT_TRUE(CreateMusic());
  EXPECT_FALSE(g_streamBuffer[0].IsPlaying());  // made, not started
  g_streamBuffer[0].Stop();  // the initialisation scene: stop, then play from the start
  ASSERT_TRUE(g_streamBuffer[0].Play());

  HeadlessAudioBuffer& buffer = *Output().buffers.back();
  // A segment at this format is 33076 bytes, more than the 17640 of the music, so a single Advance
  // plays it to the end and heard is long enough for the comparison.
  const std::uint32_t segment = g_streamBuffer[0].GetSegmentSize();
  // The first round hears the music started by Play, the second the music started by
  // KeepMusicPlaying.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> heard(segment);
    // Read before Advance, because the worker may handle the notification straight afterwards.
    // Read later, the count could already include it and the wait would run to its deadline.
    const std::uint32_t handled = g_streamBuffer[0].GetHandledNotifications();
    ASSERT_EQ(buffer.Advance(segment, heard.data()), segment);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), heard.begin()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_streamBuffer[0].GetHandledNotifications() == handled &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(g_streamBuffer[0].IsPlaying());  // the music has ended
    KeepMusicPlaying();                            // the next play frame
    EXPECT_TRUE(g_streamBuffer[0].IsPlaying());
    EXPECT_EQ(buffer.Cursor(), 0u);
  }
}

TEST_F(SoundSetupTest, HundredRestartsLeaveOneWorkerOneBufferAndNoOpenFile) {
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 44100, 2, 44100));
  ASSERT_TRUE(InitDirectSound());
  ASSERT_TRUE(CreateMusic());
  // Counted with one music entry already made, so the baseline holds whatever one entry needs and
  // any growth comes from the restarts.
  const int descriptors = CountOpenDescriptors();
  const int threads = CountThreads();
  for (int restart = 0; restart < 100; ++restart) {
    ASSERT_TRUE(CreateMusic());
    g_streamBuffer[0].Stop();
    ASSERT_TRUE(g_streamBuffer[0].Play());
  }
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  EXPECT_EQ(CountThreads(), threads);
  // An absolute count on the shared output, so it also relies on earlier tests having emptied
  // entry 0 in TearDown.
  EXPECT_EQ(Output().buffers.size(), 1u);
  EXPECT_TRUE(g_messages.empty());
}

}  // namespace
