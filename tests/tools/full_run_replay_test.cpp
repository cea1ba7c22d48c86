// full_run_replay_test.cpp -- the recorded whole run, played through the real frame cycle on the
// headless host: all 14 clears, each reported to a score server, and the wrap back to stage 1.
// Also writes the first play frame of every stage under build/screenshots for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/frame_cycle.h"
#include "app_fixture.h"
#include "game/progression.h"
#include "game/scene.h"
#include "image.h"
#include "net/score_client.h"
#include "net/score_endpoint.h"
#include "replay_file.h"
#include "support/fake_score_server.h"
#include "tools_test_paths.h"

namespace {

int Field(const std::vector<std::uint8_t>& request, int index) {
  return static_cast<std::int16_t>(request[2 * index] | request[2 * index + 1] << 8);
}

void WriteScreenshot(const std::vector<std::uint32_t>& argb, int stage) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(GamePath("")).parent_path().parent_path() / "screenshots";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  Image image(1024, 768, Rgb{0, 0, 0});
  for (std::size_t i = 0; i < argb.size() && i < image.pixels.size(); ++i) {
    image.pixels[i] = Rgb{static_cast<std::uint8_t>(argb[i] >> 16), static_cast<std::uint8_t>(argb[i] >> 8),
                          static_cast<std::uint8_t>(argb[i])};
  }
  EXPECT_TRUE(WriteBmp(image, (dir / ("stage" + std::to_string(stage) + ".bmp")).string()));
}

class FullRunReplay : public AppTest {
 protected:
  void SetUp() override {
    BuildDir();  // the fixture copies the game directory it names
    AppTest::SetUp();
  }
  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    AppTest::TearDown();
  }
};

TEST_F(FullRunReplay, ClearsAllFourteenStagesInOrderAndWrapsToTheFirst) {
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReadReplay(SourcePath("data/replays/full-run.txt"), replay, error)) << error;
  ASSERT_EQ(replay.clears.size(), static_cast<std::size_t>(kLastStage));

  FakeScoreServer server;
  SetScoreServerEndpoint("127.0.0.1", server.Port());

  ASSERT_TRUE(RunFrame());  // initialisation, then the first board in the same frame
  ASSERT_EQ(g_frameNo, kScenePlay);
  std::size_t nextClear = 0;
  std::size_t screenshotFrame = 0;  // the first play frame of the stage about to be shown
  int shownStage = 1;
  for (std::size_t i = 0; i < replay.buttons.size(); ++i) {
    const std::uint8_t b = replay.buttons[i];
    SetScriptedButtons(*host_, (b & kReplayLeft) != 0, (b & kReplayRight) != 0, (b & kReplayMiddle) != 0);
    const std::int32_t stageBefore = g_stageNo;
    ASSERT_TRUE(RunFrame());
    if (i == screenshotFrame && shownStage <= kLastStage) WriteScreenshot(Pixels(), shownStage++);

    if (nextClear < replay.clears.size() && replay.clears[nextClear].frame == i) {
      const ReplayClear& expected = replay.clears[nextClear++];
      SCOPED_TRACE("clear of stage " + std::to_string(expected.stage));
      EXPECT_EQ(stageBefore, expected.stage);
      EXPECT_EQ(g_clearedStage, expected.stage);
      EXPECT_EQ(g_clearTime, expected.time);
      EXPECT_EQ(g_nextStage, expected.next);
      EXPECT_EQ(g_stageNo, expected.next);
      EXPECT_EQ(g_frameNo, kSceneBuild);
      screenshotFrame = i + 2;  // past the build frame
    } else {
      ASSERT_EQ(g_stageNo, stageBefore) << "an unplanned clear at frame " << i;
    }
  }
  EXPECT_EQ(nextClear, replay.clears.size()) << "not every clear happened";
  EXPECT_EQ(g_stageNo, 1);
  EXPECT_EQ(g_frameNo, kScenePlay) << "the last frame builds stage 1 again";

  // The server heard the start report, the hello and one result for each clear, in order.
  ASSERT_TRUE(server.WaitForServed(2 + kLastStage));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(2 + kLastStage));
  for (int k = 0; k < kLastStage; ++k) {
    const std::vector<std::uint8_t>& r = requests[2 + k];
    ASSERT_EQ(r.size(), 14u);
    const ReplayClear& c = replay.clears[k];
    EXPECT_EQ(Field(r, 1), 1);
    EXPECT_EQ(Field(r, 3), c.stage);
    EXPECT_EQ(static_cast<std::uint16_t>(Field(r, 4)), c.time);
    EXPECT_EQ(Field(r, 5), c.next);
  }
}

}  // namespace
