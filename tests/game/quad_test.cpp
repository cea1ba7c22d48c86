// quad_test.cpp -- set-up, texture cells, moves, scaling and overlap of screen quads.
#include <gtest/gtest.h>

#include <cmath>

#include "game/quad.h"

namespace {

// Alpha 255 and the first 4 x 4 texture cell are fillers: callers of this helper look at positions
// only.
SpriteQuad QuadAt(float left, float top, float right, float bottom) {
  SpriteQuad quad;
  SetupQuad(quad, 255, left, top, right, bottom, 0.0f, 0.0f, 4.0f, 4.0f);
  return quad;
}

// The quad is 32 x 32, so insets of 16 on each side give a box that matches its edges exactly.
SpriteQuad QuadCentredAt(float cx, float cy) {
  return QuadAt(cx - 16.0f, cy - 16.0f, cx + 16.0f, cy + 16.0f);
}

// Vertices run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom
// left. Vertices 0 and 2 alone therefore give the whole rectangle, which other tests here use to
// measure width and height.
void ExpectRect(const SpriteQuad& quad, float left, float top, float right, float bottom) {
  const ScreenVertex* v = quad.vertices;
  EXPECT_FLOAT_EQ(v[0].x, left);
  EXPECT_FLOAT_EQ(v[0].y, top);
  EXPECT_FLOAT_EQ(v[1].x, right);
  EXPECT_FLOAT_EQ(v[1].y, top);
  EXPECT_FLOAT_EQ(v[2].x, right);
  EXPECT_FLOAT_EQ(v[2].y, bottom);
  EXPECT_FLOAT_EQ(v[3].x, left);
  EXPECT_FLOAT_EQ(v[3].y, bottom);
}

TEST(SetupQuad, WritesCornersClockwiseWithDepthRhwAndColour) {
  // Alpha becomes the top byte over white: 150 is 0x96, giving 0x96FFFFFF. Only its low eight bits
  // count, so 0x1FF gives the same colour as 255.
  const struct {
    std::int32_t alpha;
    std::uint32_t color;
  } cases[] = {{255, 0xFFFFFFFFu}, {150, 0x96FFFFFFu}, {50, 0x32FFFFFFu}, {0x1FF, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SpriteQuad quad;
    SetupQuad(quad, c.alpha, 20, 720, 68, 752, 20, 0, 26, 4);
    ExpectRect(quad, 20, 720, 68, 752);
    for (const ScreenVertex& v : quad.vertices) {
      EXPECT_EQ(v.color, c.color) << "alpha " << c.alpha;
      EXPECT_EQ(v.z, 0.0f);
      EXPECT_EQ(v.rhw, 1.0f);
    }
  }
}

// A cell coordinate is divided by 64: 20 gives 0.3125, 26 gives 0.40625 and 63 gives 0.984375.
// These fractions are exact in binary, so the test compares with EXPECT_EQ and needs no tolerance.
TEST(SetupQuad, MapsCellsToSixtyFourthsOfTheTexture) {
  const struct {
    float cell[4];
    float uL, vT, uR, vB;
  } cases[] = {
      {{20, 0, 26, 4}, 0.3125f, 0.0f, 0.40625f, 0.0625f},
      {{0, 0, 64, 64}, 0.0f, 0.0f, 1.0f, 1.0f},
      {{63, 63, 64, 64}, 0.984375f, 0.984375f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SpriteQuad quad;
    SetupQuad(quad, 255, 0, 0, 32, 32, c.cell[0], c.cell[1], c.cell[2], c.cell[3]);
    const ScreenVertex* v = quad.vertices;
    EXPECT_EQ(v[0].u, c.uL);
    EXPECT_EQ(v[0].v, c.vT);
    EXPECT_EQ(v[1].u, c.uR);
    EXPECT_EQ(v[1].v, c.vT);
    EXPECT_EQ(v[2].u, c.uR);
    EXPECT_EQ(v[2].v, c.vB);
    EXPECT_EQ(v[3].u, c.uL);
    EXPECT_EQ(v[3].v, c.vB);
  }
}

TEST(SetQuadUV, ChangesTextureCoordinatesOnly) {
  SpriteQuad quad;
  SetupQuad(quad, 50, 10, 20, 42, 52, 38, 0, 42, 4);
  // The cell moves from 38..42 to 42..46, so the left u becomes 42/64 = 0.65625 and the right
  // 46/64 = 0.71875. The rectangle and the alpha of 50 (0x32) must stay as SetupQuad left them.
  SetQuadUV(quad, 42, 0, 46, 4);
  ExpectRect(quad, 10, 20, 42, 52);
  EXPECT_EQ(quad.vertices[0].u, 0.65625f);
  EXPECT_EQ(quad.vertices[2].u, 0.71875f);
  EXPECT_EQ(quad.vertices[2].v, 0.0625f);
  EXPECT_EQ(quad.vertices[3].color, 0x32FFFFFFu);
}

TEST(TranslateQuad, MovesPositionsOnly) {
  SpriteQuad quad;
  SetupQuad(quad, 50, 10, 20, 42, 52, 38, 0, 42, 4);
  TranslateQuad(quad, 0.5f, -30.25f, 0.0f);
  ExpectRect(quad, 10.5f, -10.25f, 42.5f, 21.75f);
  // Vertex 1 is on the right, so its u is still 42/64 from the set-up; an offset leaking into the
  // texture coordinates would show here.
  EXPECT_EQ(quad.vertices[1].u, 0.65625f);
  EXPECT_EQ(quad.vertices[1].color, 0x32FFFFFFu);
  EXPECT_EQ(quad.vertices[1].z, 0.0f);
}

TEST(TranslateQuad, RoundsEverySumToSinglePrecision) {
  // 2^24 + 1 does not exist as a float: a wider sum would keep it, a float sum cannot.
  SpriteQuad quad = QuadAt(16777216.0f, 0, 16777248.0f, 32);
  // Floats just above 2^24 are 2 apart, so 16777217 lies halfway between two of them and rounds to
  // the even one, 16777216. The left edge therefore does not move at all.
  TranslateQuad(quad, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(quad.vertices[0].x, 16777216.0f);
}

TEST(ScaleQuad, KeepsTheCentre) {
  SpriteQuad quad = QuadAt(520, 30, 536, 46);
  // The 16-pixel quad is centred at (528, 38). Five times 16 is 80, so it reaches 40 to each side:
  // 488..568 across and -2..78 down.
  ScaleQuad(quad, 5.0f, 5.0f, 1.0f);
  ExpectRect(quad, 488, -2, 568, 78);
  // The factor applies to the current size, not the first one: half of 80 is 40, hence 508..548.
  ScaleQuad(quad, 0.5f, 0.5f, 1.0f);
  ExpectRect(quad, 508, 18, 548, 58);
}

TEST(ScaleQuad, FiveThenFifteenTimesPointNineLeavesAboutSixteenAndAHalf) {
  SpriteQuad quad = QuadAt(520, 30, 536, 46);
  ScaleQuad(quad, 5.0f, 5.0f, 1.0f);
  // Each step multiplies the size left by the step before: 80 x 0.9^15 is about 16.47, slightly
  // more than the 16 pixels it began with.
  for (int i = 0; i < 15; ++i) {
    ScaleQuad(quad, 0.9f, 0.9f, 1.0f);
  }
  const float width = quad.vertices[2].x - quad.vertices[0].x;
  const float height = quad.vertices[2].y - quad.vertices[0].y;
  EXPECT_NEAR(width, 16.47f, 0.005f);
  EXPECT_NEAR(height, 16.47f, 0.005f);
  // The centre survives every step to single-precision rounding.
  EXPECT_NEAR(quad.vertices[0].x + width / 2, 528.0f, 1e-3f);
  EXPECT_NEAR(quad.vertices[0].y + height / 2, 38.0f, 1e-3f);
}

TEST(QuadsOverlap, TouchingBoxesOverlapAndEdgesTruncateTowardZero) {
  // An overlap box reaches from the quad's centre by the inset on each side. With 16 all round,
  // centres at 100 and 132 both give an edge at 116, and sharing that edge counts as overlap; at
  // 133 the edge is 117 and the boxes are apart.
  const InsetRect all16{16, 16, 16, 16};
  const struct {
    const char* what;
    float ax, ay, bx, by;
    // Only the first quad's insets vary; the second always uses 16. With zero insets the first box
    // shrinks to the point (100, 100), which a box centred at x 116 still touches.
    InsetRect aInsets;
    bool overlap;
  } cases[] = {
      {"sharing an edge", 100, 100, 132, 100, all16, true},
      {"one pixel apart", 100, 100, 133, 100, all16, false},
      {"sharing a bottom edge", 100, 100, 100, 132, all16, true},
      {"one pixel below", 100, 100, 100, 133, all16, false},
      {"same place", 100, 100, 100, 100, all16, true},
      {"diagonal corner", 100, 100, 132, 132, all16, true},
      // b's right edge is 31; a's left edge 47.9 - 16 = 31.9 truncates to 31 and touches.
      {"left edge truncated, not rounded", 47.9f, 100, 15, 100, all16, true},
      {"left edge 32 is past 31", 15, 100, 48, 100, all16, false},
      // a's left edge 15.5 - 16 = -0.5 truncates to 0, not -1; b's right edge is -1.
      {"negative half truncates to zero", 15.5f, 100, -17, 100, all16, false},
      {"zero insets on a touch point", 100, 100, 116, 100, InsetRect{0, 0, 0, 0}, true},
      {"zero insets a pixel beyond", 100, 100, 117, 100, InsetRect{0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    const SpriteQuad a = QuadCentredAt(c.ax, c.ay);
    const SpriteQuad b = QuadCentredAt(c.bx, c.by);
    EXPECT_EQ(QuadsOverlap(a, b, c.aInsets, all16), c.overlap) << c.what;
    // The insets trade places together with their quads, so the answer must not depend on the
    // argument order.
    EXPECT_EQ(QuadsOverlap(b, a, all16, c.aInsets), c.overlap) << c.what << " (swapped)";
  }
}

TEST(QuadsOverlap, UsesTheQuadCentreNotItsCorner) {
  // The 48 x 32 ball centred at (84, 684) against a cell whose box starts at x 100.
  const SpriteQuad ball = QuadAt(60, 668, 108, 700);
  const InsetRect all16{16, 16, 16, 16};
  // The ball's box ends at 84 + 16 = 100, although its quad reaches 108. The cell starting at 100
  // is touched and the one at 101 is not; a box measured from the quad's own edges would overlap
  // both.
  EXPECT_TRUE(QuadsOverlap(ball, QuadAt(100, 668, 132, 700), all16, all16));
  EXPECT_FALSE(QuadsOverlap(ball, QuadAt(101, 668, 133, 700), all16, all16));
}

}  // namespace
