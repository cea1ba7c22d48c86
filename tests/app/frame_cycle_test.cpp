// frame_cycle_test.cpp -- the scene machine, the F1 restart, a lost device, a corrupt scene and
// the rate line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_cycle.h"
#include "app_fixture.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "support/fake_score_server.h"

namespace {

constexpr std::uint32_t kGrey = 0xFF646464;

class FrameCycleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    server_.SetReply({6, 0, 0, 0, 42, 0});
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
  }
  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    AppTest::TearDown();
  }

  FakeScoreServer server_;
};

TEST_F(FrameCycleTest, FirstFrameInitialisesAndBuildsShowingOnlyGreySecondPlays) {
  ASSERT_TRUE(RunFrame());
  EXPECT_EQ(g_frameNo, kScenePlay);
  EXPECT_EQ(g_stageNo, 1);
  EXPECT_EQ(Device().presents, 1);
  const auto first = Pixels();
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](std::uint32_t p) { return p == kGrey; }));
  // The start report and the greeting.
  EXPECT_TRUE(server_.WaitForServed(2));
  EXPECT_EQ(server_.Requests().size(), 2u);

  ASSERT_TRUE(RunFrame());
  EXPECT_EQ(g_frameNo, kScenePlay);
  EXPECT_EQ(g_stageTime, 1);  // the first play frame counted
  EXPECT_EQ(Device().presents, 2);
  const auto second = Pixels();
  EXPECT_GT(std::count_if(second.begin(), second.end(), [](std::uint32_t p) { return p != kGrey; }),
            1024 * 768 / 2)
      << "the play frame should cover the grey with the background";
  EXPECT_TRUE(Messages().empty()) << Messages().front().text;
}

// The start of a run reports a clear from stage 0 to stage 1 carrying the last clear time, then
// greets the server: both requests as they go out on the wire.
TEST_F(FrameCycleTest, StartSendsTheStartReportThenTheHelloByteForByte) {
  server_.SetBehaviour(FakeScoreServer::Behaviour::kCloseAtOnce);  // no reply changes the id
  ASSERT_TRUE(RunFrame());
  ASSERT_TRUE(server_.WaitForServed(2));
  const std::uint8_t idLow = g_userId & 0xFF, idHigh = g_userId >> 8;
  const std::uint8_t timeLow = g_clearTime & 0xFF, timeHigh = g_clearTime >> 8;
  const std::vector<std::vector<std::uint8_t>> expected = {
      // length 14, kind 1 (result), id, cleared stage 0, time, next stage 1, end mark
      {0x0E, 0x00, 0x01, 0x00, idLow, idHigh, 0x00, 0x00, timeLow, timeHigh, 0x01, 0x00, 0xFF, 0xFF},
      // length 8, kind 0 (hello), id, end mark
      {0x08, 0x00, 0x00, 0x00, idLow, idHigh, 0xFF, 0xFF},
  };
  EXPECT_EQ(server_.Requests(), expected);
}

// The pop's shrink step belongs to a pop: play frames with no clear leave the server number's
// digits exactly as the initialisation set them up.
TEST_F(FrameCycleTest, NumberDigitsKeepTheirSizeOverPlayFramesWithoutAClear) {
  ASSERT_TRUE(RunFrame());  // initialise and build
  ASSERT_FALSE(g_popActive);
  SpriteQuad before[kNumberDigits];
  std::copy(std::begin(g_numberQuads), std::end(g_numberQuads), std::begin(before));
  for (int frame = 0; frame < 40; ++frame) ASSERT_TRUE(RunFrame());
  ASSERT_EQ(g_stageNo, 1) << "no clear was meant to happen";
  for (int i = 0; i < kNumberDigits; ++i) {
    for (int corner = 0; corner < 4; ++corner) {
      SCOPED_TRACE("digit " + std::to_string(i) + " corner " + std::to_string(corner));
      EXPECT_EQ(g_numberQuads[i].vertices[corner].x, before[i].vertices[corner].x);
      EXPECT_EQ(g_numberQuads[i].vertices[corner].y, before[i].vertices[corner].y);
    }
  }
}

TEST_F(FrameCycleTest, HeldF1RestartsEverySecondFrameWithTwoExchangesEach) {
  ASSERT_TRUE(RunFrame());  // start: initialise and build
  ASSERT_TRUE(RunFrame());  // play
  SetScriptedKey(*host_, kKeyF1, true);
  const std::int32_t expected[] = {kSceneInit, kScenePlay, kSceneInit, kScenePlay, kSceneInit};
  for (std::int32_t scene : expected) {
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(g_frameNo, scene);
  }
  // Start, then the initialising frames 4 and 6; frame 7's restart initialises next frame.
  EXPECT_TRUE(server_.WaitForServed(2 + 2 * 2));
  EXPECT_EQ(server_.Requests().size(), 6u);
  EXPECT_EQ(Device().presents, 7);
}

// The F1 test is the play frame's last step: the frame that asks for the restart is still
// drawn whole, with the pictures the restart lets go of afterwards.
TEST_F(FrameCycleTest, FrameThatAsksForTheRestartIsStillDrawnWithItsPictures) {
  ASSERT_TRUE(RunFrame());  // start: initialise and build
  ASSERT_TRUE(RunFrame());  // play
  const auto played = Pixels();
  SetScriptedKey(*host_, kKeyF1, true);
  ASSERT_TRUE(RunFrame());
  ASSERT_EQ(g_frameNo, kSceneInit);
  const auto restarting = Pixels();
  std::size_t changed = 0;
  for (std::size_t i = 0; i < played.size(); ++i) changed += played[i] != restarting[i] ? 1 : 0;
  // One more frame of play moves the ball and a few digits, nothing like the whole screen.
  EXPECT_LT(changed, played.size() / 20);
}

// A device lost at a Present (another program took the display) has spoilt the board layer's
// picture. The next frame resets it through the restore's path and draws what a run that lost
// nothing draws; while the reset fails, frames run nothing, the game waiting with its picture.
TEST_F(FrameCycleTest, LostDeviceIsResetByTheNextFrameWhichDrawsAsIfNothingWasLost) {
  constexpr int kPlayFrames = 3;  // after the start frame; the loss comes at the second's Present
  // Animated goals count on from where the last run left their pool entry, as in the program
  // after an F1: each run here starts from the pool of a program start.
  const auto clearPool = [] { std::fill(std::begin(g_objects), std::end(g_objects), StageObject{}); };
  clearPool();
  ASSERT_TRUE(RunFrame());
  for (int frame = 0; frame < kPlayFrames; ++frame) ASSERT_TRUE(RunFrame());
  const auto undisturbed = Pixels();
  const std::int32_t stageTime = g_stageTime;
  ASSERT_EQ(Device().resets, 0);

  struct Case {
    const char* name;
    int failResets;  // resets that fail before one succeeds
  };
  for (const Case& c : {Case{"reset at once", 0}, Case{"first reset fails", 1},
                        Case{"three resets fail", 3}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    clearPool();
    Device().losePresent = 3;
    Device().failResets = c.failResets;
    ASSERT_TRUE(RunFrame());
    for (int frame = 0; frame < kPlayFrames + c.failResets; ++frame) ASSERT_TRUE(RunFrame());
    EXPECT_FALSE(Device().lost);
    EXPECT_FALSE(g_deviceLost);
    EXPECT_EQ(Device().resets, 1 + c.failResets);
    EXPECT_EQ(Device().presents, 1 + kPlayFrames) << "frames ran on a device still lost";
    EXPECT_EQ(g_stageTime, stageTime) << "the game went on while the device was lost";
    EXPECT_TRUE(Pixels() == undisturbed) << "the frame after the reset draws another picture";
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(FrameCycleTest, CorruptSceneShowsItsMessageAndFailsWithoutPresenting) {
  for (std::int32_t corrupt : {0, 309, 313, -312}) {
    SCOPED_TRACE(corrupt);
    Messages().clear();
    const int presents = Device().presents;
    const int ends = Device().ends;
    const std::int32_t rateFrames = g_rateFrames;
    g_frameNo = corrupt;
    EXPECT_FALSE(RunFrame());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "g_frameNoの値が問題です。");
    EXPECT_EQ(Messages()[0].caption, "ERROR");
    EXPECT_EQ(Device().presents, presents);
    EXPECT_EQ(Device().ends, ends);
    EXPECT_EQ(g_rateFrames, rateFrames);
    EXPECT_EQ(g_frameNo, corrupt);
  }
}

TEST_F(FrameCycleTest, RateLineOnceASecondAcrossTheClockWrap) {
  struct Step {
    std::uint32_t clock;
    std::optional<std::string> line;
  };
  // Frame 1 is the start frame (310 then 311 in one frame); the line shows the scene after it.
  const Step steps[] = {
      {5000, "SceneNo：312 / 0001 FPS\n"},  // far beyond 1000 ms after rate time 0
      {5500, std::nullopt},
      {5999, std::nullopt},
      {6000, "SceneNo：312 / 0003 FPS\n"},  // the count includes the writing frame
      {0xFFFFFE00u, "SceneNo：312 / 0001 FPS\n"},
      {0xFFFFFFFFu, std::nullopt},
      {0x000001E7u, std::nullopt},                // 999 ms after, across the wrap
      {0x000001E8u, "SceneNo：312 / 0003 FPS\n"},  // 1000 ms after
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.clock);
    DebugLines().clear();
    g_testClock = step.clock;
    ASSERT_TRUE(RunFrame());
    if (step.line) {
      ASSERT_EQ(DebugLines().size(), 1u);
      EXPECT_EQ(DebugLines()[0], *step.line);
      EXPECT_EQ(g_rateFrames, 0);
      EXPECT_EQ(g_rateTime, step.clock);
    } else {
      EXPECT_TRUE(DebugLines().empty());
    }
  }
}

TEST_F(FrameCycleTest, RateLinePadsSceneToTwoAndCountToFourDigits) {
  // The rate line prints the scene the frame leaves behind: F1 in a play frame leaves 310.
  ASSERT_TRUE(RunFrame());
  g_rateTime = g_testClock = 200000;
  g_rateFrames = 122;
  SetScriptedKey(*host_, kKeyF1, true);
  g_testClock += 1000;
  DebugLines().clear();
  ASSERT_TRUE(RunFrame());
  ASSERT_EQ(DebugLines().size(), 1u);
  EXPECT_EQ(DebugLines()[0], "SceneNo：310 / 0123 FPS\n");
}

}  // namespace
