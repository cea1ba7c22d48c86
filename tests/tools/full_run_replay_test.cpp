// full_run_replay_test.cpp -- the recorded whole run, played through the real frame cycle on the
// headless host: all 14 clears, each reported to a score server, and the wrap back to stage 1.
// Also writes the first play frame of every stage under build/screenshots for a look, and plays
// the same run from the keyboard to show the keys give the very same frames as the buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/frame_cycle.h"
#include "app_fixture.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "image.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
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

  // The server heard the start report, the hello, and for each clear its result and then its
  // proof, in order.
  ASSERT_TRUE(server.WaitForServed(2 + 2 * kLastStage));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(2 + 2 * kLastStage));
  for (int k = 0; k < kLastStage; ++k) {
    const std::vector<std::uint8_t>& r = requests[2 + 2 * k];
    ASSERT_EQ(r.size(), 14u);
    const ReplayClear& c = replay.clears[k];
    EXPECT_EQ(Field(r, 1), 1);
    EXPECT_EQ(Field(r, 3), c.stage);
    EXPECT_EQ(static_cast<std::uint16_t>(Field(r, 4)), c.time);
    EXPECT_EQ(Field(r, 5), c.next);
    const std::vector<std::uint8_t>& proof = requests[3 + 2 * k];
    ASSERT_GE(proof.size(), 8u);
    EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint16_t>(Field(proof, 0))), proof.size());
    EXPECT_EQ(Field(proof, 1), 2);
    EXPECT_EQ(Field(proof, 3), c.stage);
    EXPECT_EQ(static_cast<std::uint16_t>(Field(proof, 4)), c.time);
  }
}

// How the replay's button record reaches the game.
enum class Drive {
  kButtons,          // the mouse buttons, as recorded
  kArrowsAndSpace,   // Left, Right and Space instead
  kLettersAndSpace,  // A, D and Space instead
  kKeysAndButtons,   // each held button also held on its key
  kHandOver,         // keys on even frames, buttons on odd ones: a hold passed back and forth
};

void ApplyDrive(HeadlessHost& host, Drive drive, std::uint8_t b, std::size_t frame) {
  const bool left = (b & kReplayLeft) != 0;
  const bool right = (b & kReplayRight) != 0;
  const bool middle = (b & kReplayMiddle) != 0;
  bool keys = drive != Drive::kButtons;
  bool buttons = drive == Drive::kButtons || drive == Drive::kKeysAndButtons;
  if (drive == Drive::kHandOver) {
    keys = frame % 2 == 0;
    buttons = !keys;
  }
  const bool letters = drive == Drive::kLettersAndSpace;
  SetScriptedButtons(host, buttons && left, buttons && right, buttons && middle);
  SetScriptedKey(host, letters ? kKeyA : kKeyLeft, keys && left);
  SetScriptedKey(host, letters ? kKeyD : kKeyRight, keys && right);
  SetScriptedKey(host, kKeySpace, keys && middle);
}

// What a new program starts with and the initialisation frame does not set again.
void ResetCarriedOverState() {
  std::memset(g_objects, 0, sizeof g_objects);  // the pool keeps counters from stage to stage
  g_popActive = false;
  g_ballFast = false;
  g_mouseLeft = g_mouseRight = g_mouseMiddle = false;
  g_userId = 0;
  g_serverNumber = 0;
  g_serverTime = 0;
  g_clearTime = 0;
}

// Every pixel drawn and the scene the frame leaves, folded into one number.
std::uint64_t FrameFingerprint(const std::vector<std::uint32_t>& pixels) {
  const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()),
                               pixels.size() * sizeof pixels[0]);
  const std::size_t scene =
      static_cast<std::size_t>(g_frameNo) << 8 | static_cast<std::size_t>(g_stageNo);
  return std::hash<std::string_view>{}(bytes) ^ scene * 0x9E3779B97F4A7C15ull;
}

TEST_F(FullRunReplay, KeysPlayTheWholeRunFrameForFrameLikeTheButtons) {
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReadReplay(SourcePath("data/replays/full-run.txt"), replay, error)) << error;
  ASSERT_GE(replay.clears.size(), 3u);
  FakeScoreServer server;
  server.SetReply({10, 0, 1, 0, 0, 0, 7, 0, 44, 1});  // number 7, time 300: the pop runs too
  // Frames compared with the buttons' own: the first three stages turn both ways, charge,
  // launch and let go, alone and together; up to the first play frame of stage 4.
  const std::size_t compared = replay.clears[2].frame + 3;

  struct Case {
    const char* name;
    Drive drive;
    bool wholeRun;  // on to the end of the run, every clear as recorded
  };
  const Case cases[] = {
      {"buttons", Drive::kButtons, false},  // first: the frames the others must give
      {"arrows and space, the whole run", Drive::kArrowsAndSpace, true},
      {"A, D and space", Drive::kLettersAndSpace, false},
      {"keys with their buttons", Drive::kKeysAndButtons, false},
      {"hand-over between key and button", Drive::kHandOver, false},
  };
  std::vector<std::uint64_t> byButtons;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every drive starts as a new program would: a fresh directory and the game's globals at
    // their start values (a run ends in the middle of a pop, for one).
    AppTest::TearDown();
    ResetCarriedOverState();
    AppTest::SetUp();
    SetScoreServerEndpoint("127.0.0.1", server.Port());
    ASSERT_TRUE(RunFrame());

    const std::size_t frames = c.wholeRun ? replay.buttons.size() : compared;
    std::size_t nextClear = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      ApplyDrive(*host_, c.drive, replay.buttons[i], i);
      const std::int32_t stageBefore = g_stageNo;
      ASSERT_TRUE(RunFrame());
      if (nextClear < replay.clears.size() && replay.clears[nextClear].frame == i) {
        EXPECT_EQ(g_stageNo, replay.clears[nextClear++].next) << "frame " << i;
      } else {
        ASSERT_EQ(g_stageNo, stageBefore) << "an unplanned clear at frame " << i;
      }
      if (i >= compared) continue;
      const std::uint64_t print = FrameFingerprint(Pixels());
      if (c.drive == Drive::kButtons) {
        byButtons.push_back(print);
      } else {
        ASSERT_EQ(print, byButtons[i]) << "first frame unlike the buttons': " << i;
      }
    }
    EXPECT_EQ(nextClear, c.wholeRun ? replay.clears.size() : 3u);
  }
}

}  // namespace
