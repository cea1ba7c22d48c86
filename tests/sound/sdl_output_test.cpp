// sdl_output_test.cpp -- the real output on SDL's file-writing and dummy drivers: the music
// reaches the device unchanged, effects share one channel.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/headless/audio_output.h"
#include "platform/host_message_box.h"
#include "platform/sdl/audio_output.h"
#include "sound/effect_slots.h"
#include "sound/ogg_file_reader.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"
#include "sound_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Empties entry 0 and moves the device holder elsewhere, so the SDL device closes with its last
// user (which also flushes what the file-writing driver wrote); then SDL goes.
void GiveTheDeviceBack() {
  CDirectSound none;
  g_streamBuffer[0].Create(none, nullptr);
  static HeadlessAudioOutput* elsewhere = new HeadlessAudioOutput;
  ASSERT_TRUE(g_directSound.Create(elsewhere));
  SDL_Quit();
}

// SDL's file-writing driver: everything the device plays goes to path.
void WriteDeviceOutputTo(const std::string& path) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
}

// Lets entry 0 play to its end; a music that never ends is given up on after 30 s.
void WaitForMusicToEnd() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_streamBuffer[0].IsPlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(SdlOutput, MusicDecodedPcmIsWhatTheDeviceWrites) {
  ScratchWorkingDir scratch{"sound"};
  ASSERT_TRUE(scratch.Ok());
  const std::string written = scratch.File("device.raw");
  WriteDeviceOutputTo(written);
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 22050, 2, 44100));  // half a second
  std::vector<std::uint8_t> decoded;
  ASSERT_TRUE(DecodeWithOggdec(kMusicFileName, &decoded));
  ASSERT_TRUE(WriteTestWav("ケポ_ジ.wav", 1000, 2, 44100));

  g_pAudioOutput = &GetSdlAudioOutput();
  // Both set-ups on the one device: the second must not try to open another.
  ASSERT_TRUE(InitDirectMusic());
  ASSERT_TRUE(InitDirectSound());
  ASSERT_TRUE(LoadSegment(kEffectLaunch, "ケポ_ジ.wav"));
  ASSERT_TRUE(CreateMusic());
  ASSERT_TRUE(g_streamBuffer[0].Play());
  WaitForMusicToEnd();
  EXPECT_FALSE(g_streamBuffer[0].IsPlaying()) << "the music never ended";

  UnloadSegments();
  ReleaseDirectMusic();
  GiveTheDeviceBack();

  std::vector<std::uint8_t> device;
  ASSERT_TRUE(ReadWholeFile(written, &device));
  ASSERT_GT(device.size(), decoded.size());
  EXPECT_NE(std::search(device.begin(), device.end(), decoded.begin(), decoded.end()),
            device.end())
      << "the decoded music does not appear in what the device wrote";
}

TEST(SdlOutput, MusicInAnotherFormatIsConvertedToTheDevicesAndKeepsItsDuration) {
  ScratchWorkingDir scratch{"sound"};
  ASSERT_TRUE(scratch.Ok());
  const std::string written = scratch.File("device.raw");
  WriteDeviceOutputTo(written);
  ASSERT_TRUE(WriteTestOgg(kMusicFileName, 11025, 1, 22050));  // half a second, mono
  g_pAudioOutput = &GetSdlAudioOutput();
  ASSERT_TRUE(InitDirectSound());
  ASSERT_TRUE(CreateMusic());
  ASSERT_TRUE(g_streamBuffer[0].Play());
  WaitForMusicToEnd();
  EXPECT_FALSE(g_streamBuffer[0].IsPlaying());
  GiveTheDeviceBack();

  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(written, &bytes));
  const size_t frames = bytes.size() / 4;  // 44.1 kHz 16-bit stereo
  size_t first = frames;
  size_t last = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (bytes[i * 4] != 0 || bytes[i * 4 + 1] != 0 || bytes[i * 4 + 2] != 0 ||
        bytes[i * 4 + 3] != 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, frames) << "the device wrote only silence";
  // Half a second at the device's rate, give or take the resampler's edges.
  EXPECT_NEAR(static_cast<double>(last - first), 22050.0, 22050.0 * 0.05);
}

TEST(SdlOutput, NewEffectEndsTheOneStillSounding) {
  ScratchWorkingDir scratch{"sound"};
  ASSERT_TRUE(scratch.Ok());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(WriteTestWav("ケポ_ジ.wav", 44100, 2, 44100));
  ASSERT_TRUE(WriteTestWav("ケポ_オ.wav", 22050, 2, 44100));
  g_pAudioOutput = &GetSdlAudioOutput();
  ASSERT_TRUE(InitDirectMusic());
  ASSERT_TRUE(LoadSegment(kEffectLaunch, "ケポ_ジ.wav"));
  ASSERT_TRUE(LoadSegment(kEffectMiss, "ケポ_オ.wav"));

  PlayEffect(kEffectLaunch);
  ASSERT_EQ(Mix_Playing(-1), 1);
  Mix_Chunk* first = Mix_GetChunk(0);
  ASSERT_NE(first, nullptr);
  PlayEffect(kEffectMiss);
  EXPECT_EQ(Mix_Playing(-1), 1);  // one effect at a time
  Mix_Chunk* second = Mix_GetChunk(0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->alen, 22050u * 4);

  PlayEffect(kEffectClear);  // nothing loaded there
  EXPECT_EQ(Mix_GetChunk(0), second);
  UnloadSegments();
  EXPECT_EQ(Mix_Playing(-1), 0);
  ReleaseDirectMusic();
  SDL_Quit();
}

// The program's own exit order: the shutdown steps, SDL gone, and only then, among the static
// objects, the playing stream buffer and the device holder. Neither may touch the closed device.
TEST(SdlOutputExit, MusicStillPlayingWhenSdlIsGoneEndsQuietly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          ScratchWorkingDir scratch{"sound"};
          setenv("SDL_AUDIODRIVER", "dummy", 1);
          WriteTestOgg(kMusicFileName, 441000, 2, 44100);
          g_pAudioOutput = &GetSdlAudioOutput();
          InitDirectMusic();
          InitDirectSound();
          CreateMusic();
          g_streamBuffer[0].Play();
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          UnloadSegments();
          ReleaseDirectMusic();
          SDL_Quit();
        }
        std::exit(g_streamBuffer[0].IsPlaying() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
