// pop_test.cpp -- the server number's pop and the effect slots the game logic plays.
#include <gtest/gtest.h>

#include "game/pop.h"
#include "sound/effect_slots.h"
#include "support/game_harness.h"

namespace {

// Vertex 0 is a digit's top-left corner and vertex 2 its bottom-right, so the x difference is the
// width.
float DigitWidth(int i) { return g_numberQuads[i].vertices[2].x - g_numberQuads[i].vertices[0].x; }

class PopTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }
};

TEST_F(PopTest, DigitsAreSetUpSixteenPixelsWideAtTheTopCentre) {
  const float lefts[] = {520, 500, 480, 460};
  for (int i = 0; i < kNumberDigits; ++i) {
    EXPECT_EQ(g_numberQuads[i].vertices[0].x, lefts[i]);
    EXPECT_EQ(g_numberQuads[i].vertices[0].y, 30.0f);
    EXPECT_EQ(g_numberQuads[i].vertices[2].y, 46.0f);
    EXPECT_EQ(DigitWidth(i), 16.0f);
    EXPECT_EQ(g_numberQuads[i].vertices[0].color, 0x96FFFFFFu);
  }
}

// Digit 0 spans 520 to 536 across and 30 to 46 down, centre (528, 38). Half of 16 times 5 is 40,
// which gives 488 to 568 and -2 to 78.
TEST_F(PopTest, StartEnlargesEachDigitFiveTimesAboutItsCentre) {
  StartPop();
  EXPECT_TRUE(g_popActive);
  const ScreenVertex* v = g_numberQuads[0].vertices;
  EXPECT_EQ(v[0].x, 488.0f);
  EXPECT_EQ(v[0].y, -2.0f);
  EXPECT_EQ(v[2].x, 568.0f);
  EXPECT_EQ(v[2].y, 78.0f);
  EXPECT_EQ(g_numberQuads[3].vertices[0].x, 428.0f);
}

// Each step keeps nine tenths of the width: 80 is about 18.30 after 14 steps and 16.47 after the
// fifteenth, the first width below 17.
TEST_F(PopTest, ShrinksBackInFifteenStepsToAboutSixteenAndAHalf) {
  StartPop();
  int steps = 0;
  // The limit of 100 turns a pop that never ends into a failed count instead of a hang.
  while (g_popActive && steps < 100) {
    StepPop();
    ++steps;
    if (steps == 14) {
      EXPECT_GE(DigitWidth(0), 17.0f);
    }
  }
  EXPECT_EQ(steps, 15);
  EXPECT_NEAR(DigitWidth(0), 16.47f, 0.005f);
  EXPECT_NEAR(DigitWidth(3), 16.47f, 0.005f);
}

// StartPop scales the size it finds, not the set-up size, so 16 becomes 80 and then 400; at nine
// tenths a step, about 30 steps bring that below 17.
TEST_F(PopTest, TwoStartsInOneFrameGrowTwentyFiveTimesAndTakeLongerToEnd) {
  StartPop();
  StartPop();
  EXPECT_EQ(DigitWidth(0), 400.0f);
  int steps = 0;
  while (g_popActive && steps < 100) {
    StepPop();
    ++steps;
  }
  EXPECT_GT(steps, 15);
  EXPECT_LT(DigitWidth(0), 17.0f);
}

TEST_F(PopTest, FreshSetUpDuringAPopEndsItOnTheNextStep) {
  StartPop();
  SetupNumberQuads();
  StepPop();
  EXPECT_FALSE(g_popActive);
  EXPECT_NEAR(DigitWidth(0), 14.4f, 1e-4f);
}

TEST(PlayEffect, SoundsOnlyWithAPerformanceAndALoadedSlot) {
  ResetGameState();
  RecordingPerformance& effects = Effects();

  PlayEffect(kEffectLaunch);
  PlayEffect(kEffectMiss);
  PlayEffect(kEffectClear);
  ASSERT_EQ(effects.count(), 3);
  EXPECT_EQ(effects.slot(0), kEffectLaunch);
  EXPECT_EQ(effects.slot(2), kEffectClear);

  effects.Clear();
  for (std::int32_t slot : {-1, 0, 49, 53, 1000}) PlayEffect(slot);
  g_pSegment[kEffectMiss] = nullptr;  // a file that failed to load
  PlayEffect(kEffectMiss);
  EXPECT_EQ(effects.count(), 0);

  // The pointer is global, so it is saved here and put back before the test ends.
  EffectPerformance* performance = g_pPerformance;
  g_pPerformance = nullptr;  // before the sound set-up, or after it failed
  PlayEffect(kEffectClear);
  g_pPerformance = performance;
  EXPECT_EQ(effects.count(), 0);
}

}  // namespace
