// ball_test.cpp -- the ball's flight, floor bounces, charge, aim and the button flags.
#include <gtest/gtest.h>

#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "input/input_state.h"
#include "sound/effect_slots.h"
#include "support/game_harness.h"

namespace {

// Steps the ball with StepBall and checks the globals it leaves behind. Position, power, flight
// frames, charge, damping count and aim all live in globals, so the fixture resets them before
// each test, and the table tests set again, row by row, the values their rows depend on.
// StepUntilContacts turns a run of steps into a list of floor contacts, and LetBallComeToRest uses
// it to reach the still, landed ball that two of the charge tests start from. The expected numbers
// build on a floor at 768 and a fall that gains 0.48 per flight frame.
class BallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    BuildBoard();  // an empty stage: the ball stands at left 60, bottom 700
  }

  // Vertex 0 is the top left corner and vertex 2 the bottom right, so these two vertices give all
  // four edges.
  static float Bottom() { return g_ball.vertices[2].y; }
  static float Left() { return g_ball.vertices[0].x; }
  static float Right() { return g_ball.vertices[2].x; }

  struct Contact {
    int step;
    float impactSpeed;
    float power;
    int launchSounds;  // launch-slot sounds heard so far
  };

  // Steps until `count` floor contacts were seen (a contact puts g_flightFrames back to 0).
  static std::vector<Contact> StepUntilContacts(int count, int maxSteps = 2000) {
    std::vector<Contact> contacts;
    for (int step = 1; step <= maxSteps && static_cast<int>(contacts.size()) < count; ++step) {
      StepBall();
      if (g_flightFrames == 0) {
        // Read after the step, g_ballVy still holds the speed of the fall while g_launchPower
        // already holds the power of the bounce that follows, so one entry records both sides of a
        // contact.
        contacts.push_back({step, g_ballVy, g_launchPower, Effects().CountOf(kEffectLaunch)});
      }
    }
    return contacts;
  }

  // Drops the ball from its start and lets it bounce until it lies still.
  static void LetBallComeToRest() { StepUntilContacts(7); }
};

TEST_F(BallTest, StartsWhereTheBoardPutsIt) {
  EXPECT_EQ(Left(), 60.0f);
  EXPECT_EQ(Bottom(), 700.0f);
  EXPECT_EQ(Right(), 108.0f);
  // The top edge: 700 - 668 makes the ball 32 high, and 108 - 60 makes it 48 wide.
  EXPECT_EQ(g_ball.vertices[0].y, 668.0f);
}

TEST_F(BallTest, DropFromStandstillBouncesWithDampedPowersUntilItDiesOut) {
  const std::vector<Contact> contacts = StepUntilContacts(7);
  ASSERT_EQ(contacts.size(), 7u);

  // Step n moves the ball by 0.48 * (n - 1). After 17 steps it has sunk 65.28, to 765.28; step 18
  // adds 8.16 and takes it to 773.44, the first position beyond 768.
  EXPECT_EQ(contacts[0].step, 18);
  EXPECT_NEAR(contacts[0].impactSpeed, 8.16f, 1e-4f);

  // Each power is the impact speed times 0.9 to twice the number of bounces before it. The second
  // contact hits at 8.64 after one bounce, which leaves 8.64 * 0.81 = 6.9984.
  const float powers[] = {8.16f, 6.9984f, 4.8562f, 2.7761f, 1.2845f, 0.5563f, 0.0f};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(contacts[i].power, powers[i], 1e-4f) << "contact " << i + 1;
    // Every contact that goes on bouncing plays the launch slot; the seventh is silent.
    EXPECT_EQ(contacts[i].launchSounds, i < 6 ? i + 1 : 6) << "contact " << i + 1;
    EXPECT_EQ(Effects().CountOf(kEffectMiss) + Effects().CountOf(kEffectClear), 0);
  }
  // Six bounces came before, so 0.884 shrinks to about 0.25. That is under the 0.5 a bounce needs,
  // so the power becomes 0 and the damping count starts again.
  EXPECT_NEAR(contacts[6].impactSpeed, 0.884f, 1e-3f);
  EXPECT_EQ(g_bounceCount, 0.0f);
  EXPECT_EQ(g_chargeFrames, 0);
  EXPECT_EQ(Bottom(), 768.0f);
}

TEST_F(BallTest, BallAtRestTouchesTheFloorEverySecondStep) {
  LetBallComeToRest();
  ASSERT_EQ(Bottom(), 768.0f);
  Effects().Clear();
  // With power 0 and no flight frames the step does not move it: exactly 768 is no contact.
  StepBall();
  EXPECT_EQ(Bottom(), 768.0f);
  // The step still counts a flight frame, which is what gives the next one its fall of 0.48.
  EXPECT_EQ(g_flightFrames, 1);
  StepBall();  // sinks by 0.48, is put back and re-armed
  EXPECT_EQ(Bottom(), 768.0f);
  EXPECT_EQ(g_flightFrames, 0);
  EXPECT_TRUE(g_landed);
  EXPECT_EQ(Effects().count(), 0);
}

// From a landed ball the first held step gives 5.0 and each of the next nine adds 0.8, so the
// tenth reaches 5 + 9 * 0.8 = 12.2. Further holding changes neither power nor count, and the whole
// charge plays one sound.
TEST_F(BallTest, HeldChargeLaunchesAtFiveAndGrowsForTenSteps) {
  LetBallComeToRest();
  Effects().Clear();
  g_mouseMiddle = true;
  const float powers[] = {5.0f, 5.8f,  6.6f,  7.4f,  8.2f,  9.0f,
                          9.8f, 10.6f, 11.4f, 12.2f, 12.2f, 12.2f};
  for (int i = 0; i < 12; ++i) {
    StepBall();
    EXPECT_NEAR(g_launchPower, powers[i], 1e-4f) << "step " << i + 1;
    EXPECT_EQ(g_chargeFrames, i < 10 ? i + 1 : 10);
  }
  EXPECT_EQ(Effects().count(), 1);
  EXPECT_EQ(Effects().slot(0), kEffectLaunch);
  EXPECT_LT(Bottom(), 768.0f);
  EXPECT_FALSE(g_landed);
}

TEST_F(BallTest, ReleasedChargeIsSpentUntilTheNextFloorContact) {
  LetBallComeToRest();
  Effects().Clear();
  g_mouseMiddle = true;
  for (int i = 0; i < 3; ++i) StepBall();
  const float power = g_launchPower;
  EXPECT_NEAR(power, 6.6f, 1e-4f);

  g_mouseMiddle = false;
  StepBall();
  // Charging itself stops at 10, so 11 can only mean a charge that was let go. It blocks a second
  // charge in the air until a floor contact sets the count back to 0.
  EXPECT_EQ(g_chargeFrames, 11);

  g_mouseMiddle = true;
  // Any value but 0 would do here; it lets the check below see the reset.
  g_bounceCount = 3.0f;
  StepBall();
  EXPECT_EQ(g_chargeFrames, 11);
  EXPECT_EQ(g_launchPower, power);
  EXPECT_EQ(g_bounceCount, 0.0f);  // holding while spent only keeps the damping reset
  EXPECT_EQ(Effects().count(), 1);
}

// The starting power of 5 belongs to a ball that has landed. This one has not touched the floor
// since the reset, so its first held step only adds 0.8 to a power of 0, though the launch sound
// plays all the same.
TEST_F(BallTest, ChargeBeforeTheFirstFloorContactStartsFromZero) {
  g_mouseMiddle = true;
  StepBall();
  EXPECT_NEAR(g_launchPower, 0.8f, 1e-6f);
  EXPECT_EQ(g_chargeFrames, 1);
  EXPECT_EQ(Effects().CountOf(kEffectLaunch), 1);
}

// The rows with both buttons held fix the order: right is applied before left. At 0 the right turn
// is blocked and left then gives 1; at 180 right gives 179 and left brings it back to 180. The
// other order would end at 0 and 179.
TEST_F(BallTest, AimTurnsOneDegreePerStepWithinItsBounds) {
  const struct {
    float start;
    bool left, right;
    float after;
  } cases[] = {
      {0, false, true, 0},   {180, true, false, 180}, {90, true, true, 90},
      {0, true, true, 1},    {180, true, true, 180},  {90, true, false, 91},
      {90, false, true, 89}, {1, false, true, 0},     {179, true, false, 180},
  };
  for (const auto& c : cases) {
    g_aimAngle = c.start;
    g_mouseLeft = c.left;
    g_mouseRight = c.right;
    // High up and far from both walls, so that no contact or correction mixes with the turn.
    PlaceBall(500, 100);
    StepBall();
    EXPECT_EQ(g_aimAngle, c.after)
        << "start " << c.start << " left " << c.left << " right " << c.right;
  }
}

TEST_F(BallTest, FlatAimSlidesAtTenAndStaysPressedToTheWall) {
  const struct {
    float angle;
    float startLeft;
    float wallLeft;  // left edge once pressed against the wall
  } cases[] = {{0, 900, 976}, {180, 100, 0}};
  for (const auto& c : cases) {
    g_aimAngle = c.angle;
    g_launchPower = 12.2f;  // no lift at 0 or 180 degrees, whatever the power
    // The first row leaves its flight frames behind; without this the second row's first step
    // would already fall.
    g_flightFrames = 0;
    PlaceBall(c.startLeft, 100);
    StepBall();
    EXPECT_NEAR(Left() - c.startLeft, c.angle == 0 ? 10.0f : -10.0f, 1e-5f);
    EXPECT_EQ(g_ball.vertices[0].y, 100.0f) << "the first step has no gravity term yet";
    // Twenty more steps of 10 pixels would carry the ball well past either wall, so it is held
    // there for several steps. It sinks about 101 pixels meanwhile and stays clear of the floor.
    for (int i = 0; i < 20; ++i) StepBall();
    EXPECT_EQ(Left(), c.wallLeft) << "angle " << c.angle;
    EXPECT_GT(g_ball.vertices[0].y, 100.0f);
  }
}

TEST_F(BallTest, WallsCorrectOnlyBeyondTheirEdges) {
  const struct {
    float angle;
    float startLeft;
    float left;
  } cases[] = {
      {0, 966, 976},  // right edge lands exactly on 1024: no correction
      {0, 970, 976},  // 4 beyond: pushed back
      {180, 10, 0},   // left edge exactly 0
      {180, 5, 0},    // 5 beyond: pushed back
  };
  for (const auto& c : cases) {
    g_aimAngle = c.angle;
    g_flightFrames = 0;
    // No power and no flight frames leave a purely sideways step of 10 pixels. The right wall
    // stops the left edge at 1024 - 48 = 976.
    g_launchPower = 0;
    PlaceBall(c.startLeft, 100);
    StepBall();
    EXPECT_NEAR(Left(), c.left, 1e-4f) << "start " << c.startLeft;
  }
}

TEST_F(BallTest, FastFlagNeedsMoreThanTwentyPixelsPerStep) {
  const struct {
    float power;
    bool fast;
  } cases[] = {{20.0f, false}, {20.48f, true}, {-20.48f, true}, {0.0f, false}};
  for (const auto& c : cases) {
    g_aimAngle = 90;
    g_flightFrames = 0;
    // Straight up with no gravity term, the vertical speed is exactly minus the power. The
    // negative row moves the ball down, showing that the flag looks at the size of the speed and
    // not its direction.
    g_launchPower = c.power;
    PlaceBall(500, 300);
    StepBall();
    EXPECT_NEAR(g_ballVy, -c.power, 1e-5f);
    EXPECT_EQ(g_ballFast, c.fast) << "power " << c.power;
  }
}

TEST_F(BallTest, TrailFollowsOneStepBehindAndKeepsItsLooks) {
  g_aimAngle = 0;
  PlaceBall(100, 100);
  // A step hands on positions only; texture coordinates and colour belong to the trail element and
  // must survive. After five steps the ball is at 150, element 0 at 140 and element 3 at 110.
  const float uBefore = g_trail[3].vertices[1].u;
  for (int i = 0; i < 5; ++i) StepBall();
  // Element k holds the position of k + 1 steps ago: 10 pixels per step to the right.
  for (int k = 0; k < kTrailCount; ++k) {
    EXPECT_NEAR(g_trail[k].vertices[0].x, Left() - 10.0f * (k + 1), 1e-3f) << "element " << k;
    EXPECT_EQ(g_trail[k].vertices[0].color, 0x32FFFFFFu);
  }
  EXPECT_EQ(g_trail[3].vertices[1].u, uBefore);
}

// The 0.5 limit applies to the damped power, not to the impact: 0.5 with no bounce before it still
// bounces, while 0.884 after six does not.
TEST_F(BallTest, BounceDampingGrowsWithTheBounceCount) {
  const struct {
    float bounceCount;
    float impact;
    float power;
    int sounds;
  } cases[] = {
      {0, 8.16f, 8.16f, 1}, {1, 8.0f, 6.48f, 1}, {2, 10.0f, 6.561f, 1},
      {0, 0.5f, 0.5f, 1},   {0, 0.49f, 0.0f, 0}, {6, 0.884f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    Effects().Clear();
    g_bounceCount = c.bounceCount;
    // A charge under way, so that the 0 expected below shows that a contact ends it, silent or
    // not.
    g_chargeFrames = 7;
    const float power = BounceBall(c.impact);
    EXPECT_NEAR(power, c.power, 1e-4f) << "count " << c.bounceCount << " impact " << c.impact;
    EXPECT_EQ(g_chargeFrames, 0);
    EXPECT_EQ(g_bounceCount, c.sounds != 0 ? c.bounceCount + 1 : 0.0f);
    EXPECT_EQ(Effects().CountOf(kEffectLaunch), c.sounds);
  }
}

// 0x7F sets every bit except the seventh and must read as released, while 0x81 and 0xC0 read as
// held whatever their other bits. The fourth byte is set in one row to show it reaches no flag.
TEST(ReadControls, CopiesBitSevenOfTheFirstThreeButtons) {
  const struct {
    std::uint8_t bytes[4];
    bool left, right, middle;
  } cases[] = {
      {{0x80, 0, 0, 0}, true, false, false},     {{0, 0x80, 0, 0}, false, true, false},
      {{0, 0, 0x80, 0}, false, false, true},     {{0x7F, 0x7F, 0x7F, 0x80}, false, false, false},
      {{0xFF, 0x81, 0xC0, 0}, true, true, true},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) g_mouseState.rgbButtons[i] = c.bytes[i];
    ReadControls();
    EXPECT_EQ(g_mouseLeft, c.left);
    EXPECT_EQ(g_mouseRight, c.right);
    EXPECT_EQ(g_mouseMiddle, c.middle);
  }
  // This test has no fixture to reset the globals, so it releases the buttons itself and copies
  // that into the flags.
  g_mouseState = MouseState{};
  ReadControls();
}

TEST_F(BallTest, ResetBallRestoresTheStartOfRunButNotTheFastFlagOrPosition) {
  // Two contacts leave a power, a speed, a damping count and the landed flag set, so the zeros
  // below are the work of ResetBall.
  StepUntilContacts(2);
  g_aimAngle = 33;
  g_ballFast = true;
  g_ballAnimTick = 9;
  g_mouseLeft = true;
  const float left = Left();
  ResetBall();
  EXPECT_EQ(g_aimAngle, 90.0f);
  EXPECT_EQ(g_ballSpeed, 10.0f);
  EXPECT_EQ(g_launchPower, 0.0f);
  EXPECT_EQ(g_ballVx, 0.0f);
  EXPECT_EQ(g_ballVy, 0.0f);
  EXPECT_EQ(g_flightFrames, 0);
  EXPECT_EQ(g_chargeFrames, 0);
  EXPECT_EQ(g_bounceCount, 0.0f);
  EXPECT_FALSE(g_landed);
  EXPECT_EQ(g_ballAnimTick, 0);
  EXPECT_TRUE(g_ballFast);
  EXPECT_TRUE(g_mouseLeft);
  EXPECT_EQ(Left(), left);
  // ResetBall leaves the button held, so the test lets it go itself.
  g_mouseLeft = false;
}

}  // namespace
