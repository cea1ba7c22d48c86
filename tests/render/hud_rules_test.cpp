// hud_rules_test.cpp -- which glyph every HUD quad and ball quad is given, frame by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/ball.h"
#include "game/pop.h"
#include "game/progression.h"
#include "net/score_report.h"
#include "render/device.h"
#include "render/hud_draw.h"
#include "render/hud_layout.h"
#include "render/scene_draw.h"

namespace {

constexpr int kSeparator = -1;

// The texture cell a quad shows, in sheet units, read back from its coordinates.
struct Cell {
  float left;
  float top;
  float right;
  float bottom;
};

Cell CellOf(const SpriteQuad& quad) {
  return {quad.vertices[0].u * 64.0f, quad.vertices[0].v * 64.0f, quad.vertices[2].u * 64.0f,
          quad.vertices[2].v * 64.0f};
}

void ExpectGlyph(const SpriteQuad& quad, int digit, float glyphRow, float separatorRow) {
  const Cell cell = CellOf(quad);
  const float left = digit == kSeparator ? 20.0f : 2.0f * static_cast<float>(digit);
  const float top = digit == kSeparator ? separatorRow : glyphRow;
  EXPECT_FLOAT_EQ(cell.left, left);
  EXPECT_FLOAT_EQ(cell.right, left + 2.0f);
  EXPECT_FLOAT_EQ(cell.top, top);
  EXPECT_FLOAT_EQ(cell.bottom, top + 2.0f);
}

// The rules need no device: with none, the frame's quads are still written.
class HudRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_pD3DDevice, nullptr);
    SetupBallQuads();
    SetupHudQuads();
    SetupNumberQuads();
  }
};

// Every HUD quad's screen rectangle, exactly: a glyph one pixel off changes none of the pixels
// the picture tests sample, so the corners themselves are checked against the layout.
TEST_F(HudRulesTest, EveryHudQuadSitsOnItsLayoutRectangle) {
  struct Row {
    const char* what;
    const SpriteQuad* quads;
    int count;
    float top;
    float lefts[7];  // by quad index
  };
  const Row rows[] = {
      // units, tens, hundreds, thousands, separator, 6000s: read right to left, wider gap
      // between tens and hundreds
      {"stage time", g_stageTimeQuads, 6, 40.0f, {1000, 980, 950, 930, 910, 890}},
      {"record time", g_serverTimeQuads, 6, 20.0f, {1000, 980, 950, 930, 910, 890}},
      // four id digits, units first, then the three label cells
      {"player id", g_idQuads, 7, 10.0f, {130, 110, 90, 70, 50, 30, 10}},
  };
  auto expectRect = [](const SpriteQuad& quad, float left, float top, float right, float bottom) {
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    for (int corner = 0; corner < 4; ++corner) {
      SCOPED_TRACE(corner);
      EXPECT_EQ(quad.vertices[corner].x, xs[corner]);
      EXPECT_EQ(quad.vertices[corner].y, ys[corner]);
      EXPECT_EQ(quad.vertices[corner].z, 0.0f);
      EXPECT_EQ(quad.vertices[corner].rhw, 1.0f);
    }
  };
  // As set up, and unchanged after frames have drawn glyphs into them.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "set up" : "after frames");
    for (const Row& row : rows) {
      for (int i = 0; i < row.count; ++i) {
        SCOPED_TRACE(std::string(row.what) + " quad " + std::to_string(i));
        expectRect(row.quads[i], row.lefts[i], row.top, row.lefts[i] + 16.0f, row.top + 16.0f);
        EXPECT_EQ(row.quads[i].vertices[0].color >> 24, 150u);
      }
    }
    expectRect(g_backQuad, 0.0f, 0.0f, 1024.0f, 768.0f);
    g_stageTime = 12344;
    g_serverTime = 6001;
    g_userId = 4321;
    for (int frame = 0; frame < 3; ++frame) {
      DrawTimeRows();
      DrawIdAndNumber();
    }
  }
}

struct TimeCase {
  std::int32_t stageTimeBefore;
  std::uint16_t serverTime;
  int stageDigits[6];  // by quad index: units, tens, hundreds, thousands, separator, 6000s
  int serverDigits[6];
};

TEST_F(HudRulesTest, TimeRowsFollowTheMinuteDivisorsAndTheStageTimeAdvancesFirst) {
  const TimeCase cases[] = {
      {0, 0, {1, 0, 0, 0, kSeparator, 0}, {0, 0, 0, 0, kSeparator, 0}},
      {5998, 65535, {9, 9, 9, 5, kSeparator, 0}, {5, 3, 5, 5, kSeparator, 0}},
      {5999, 6000, {0, 0, 0, 0, kSeparator, 1}, {0, 0, 0, 0, kSeparator, 1}},
      {6999, 1235, {0, 0, 0, 1, kSeparator, 1}, {5, 3, 2, 1, kSeparator, 0}},
      {59999, 59999, {0, 0, 0, 0, kSeparator, 0}, {9, 9, 9, 5, kSeparator, 9}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.stageTimeBefore);
    g_stageTime = c.stageTimeBefore;
    g_serverTime = c.serverTime;
    DrawTimeRows();
    EXPECT_EQ(g_stageTime, c.stageTimeBefore + 1);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      ExpectGlyph(g_stageTimeQuads[i], c.stageDigits[i], 4.0f, 4.0f);
      ExpectGlyph(g_serverTimeQuads[i], c.serverDigits[i], 6.0f, 6.0f);
    }
  }
}

struct FourDigitCase {
  std::uint16_t userId;
  std::int16_t serverNumber;
  int idDigits[4];      // units first
  int numberDigits[4];  // units first
};

TEST_F(HudRulesTest, IdAndNumberShowTheirLastFourDigitsWithLeadingZeros) {
  const FourDigitCase cases[] = {
      {7, 0, {7, 0, 0, 0}, {0, 0, 0, 0}},
      {12345, 9999, {5, 4, 3, 2}, {9, 9, 9, 9}},
      {65535, 32767, {5, 3, 5, 5}, {7, 6, 7, 2}},
      // Replies of 32768 and more arrive negative; their magnitude is shown.
      {1000, -1, {0, 0, 0, 1}, {1, 0, 0, 0}},
      {0, -4321, {0, 0, 0, 0}, {1, 2, 3, 4}},
      {0, -32768, {0, 0, 0, 0}, {8, 6, 7, 2}},
  };
  for (const FourDigitCase& c : cases) {
    SCOPED_TRACE(c.userId);
    SCOPED_TRACE(c.serverNumber);
    g_userId = c.userId;
    g_serverNumber = c.serverNumber;
    DrawIdAndNumber();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ExpectGlyph(g_idQuads[i], c.idDigits[i], 4.0f, 4.0f);
      ExpectGlyph(g_numberQuads[i], c.numberDigits[i], 4.0f, 4.0f);
    }
  }
  // The label is never rewritten.
  const float labelLeft[3] = {4.0f, 2.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    const Cell cell = CellOf(g_idQuads[4 + i]);
    EXPECT_FLOAT_EQ(cell.left, labelLeft[i]);
    EXPECT_FLOAT_EQ(cell.top, 8.0f);
  }
}

TEST_F(HudRulesTest, SeparatorsKeepTheirOwnCells) {
  g_stageTime = 12344;
  g_serverTime = 777;
  DrawTimeRows();
  ExpectGlyph(g_stageTimeQuads[4], kSeparator, 4.0f, 4.0f);
  ExpectGlyph(g_serverTimeQuads[4], kSeparator, 6.0f, 6.0f);
}

// Ball frames A, B, C by their left cell.
constexpr float A = 20.0f;
constexpr float B = 26.0f;
constexpr float C = 32.0f;

TEST_F(HudRulesTest, BallAndAfterimagesCycleThroughFourPhasesOfThreeFrames) {
  const float phases[4][6] = {
      {A, B, C, B, A, B},
      {B, A, B, C, B, A},
      {C, B, A, B, C, B},
      {B, C, B, A, C, B},
  };
  for (bool fast : {false, true}) {
    g_ballFast = fast;
    g_ballAnimTick = 0;
    for (int tick = 0; tick <= 12; ++tick) {
      SCOPED_TRACE(tick);
      DrawBall();
      EXPECT_EQ(g_ballAnimTick, tick + 1);
      const float* expected = phases[(tick / 3) % 4];
      const Cell ball = CellOf(g_ball);
      EXPECT_FLOAT_EQ(ball.left, expected[0]);
      EXPECT_FLOAT_EQ(ball.right, expected[0] + 6.0f);
      EXPECT_FLOAT_EQ(ball.top, 0.0f);
      EXPECT_FLOAT_EQ(ball.bottom, 4.0f);
      for (int i = 0; i < kTrailCount; ++i) {
        EXPECT_FLOAT_EQ(CellOf(g_trail[i]).left, expected[1 + i]) << "afterimage " << i;
      }
    }
  }
}

TEST_F(HudRulesTest, WrappedAnimationTickStillPicksAPhase) {
  g_ballAnimTick = INT32_MAX;
  DrawBall();
  DrawBall();
  EXPECT_EQ(g_ballAnimTick, INT32_MIN + 1);
  const float left = CellOf(g_ball).left;
  EXPECT_TRUE(left == A || left == B || left == C) << left;
}

}  // namespace
