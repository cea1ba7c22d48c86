// ball.cpp -- the ball's state, its flight with damped floor bounces, and the three buttons.
#include "game/ball.h"

#include <cmath>

#include "game/flight_tables.h"
#include "game/proof_recorder.h"
#include "input/input_state.h"
#include "sound/effect_slots.h"

// Flies the ball from three held buttons, one StepBall per play frame. ReadControls leaves the
// button flags, TurnAim and Charge turn them into an angle and a launch power, and ComputeVelocity
// rebuilds the velocity from these and the frames since the last floor contact. A floor contact
// feeds the falling speed through BounceBall, whose result becomes the next launch power. The
// state lives in these globals, so the order of the steps inside StepBall matters.
SpriteQuad g_ball;
SpriteQuad g_trail[kTrailCount];
InsetRect g_ballInsets = kBallInsets;
float g_aimAngle = 90.0f;
float g_ballSpeed = 10.0f;
float g_launchPower = 0.0f;
float g_ballVx = 0.0f;
float g_ballVy = 0.0f;
std::int32_t g_flightFrames = 0;
std::int32_t g_chargeFrames = 0;
float g_bounceCount = 0.0f;
bool g_landed = false;
bool g_ballFast = false;
std::int32_t g_ballAnimTick = 0;

bool g_mouseLeft = false;
bool g_mouseRight = false;
bool g_mouseMiddle = false;

namespace {

// The flight's constants are single-precision values; every formula using them is evaluated
// in double and stored back as a float. The sines, cosines and bounce dampings come from
// flight_tables.h, never from the maths library, so every build rounds them alike.
constexpr float kGravity = 0.48f;
constexpr float kChargeStep = 0.8f;
constexpr float kLaunchPower = 5.0f;
constexpr std::int32_t kChargeSteps = 10;
// One past kChargeSteps, so Charge can tell a spent charge (11) from a full one still held (10).
constexpr std::int32_t kChargeSpent = 11;
constexpr float kBounceCutOff = 0.5f;
constexpr float kFastSpeed = 20.0f;
constexpr float kWallLeft = 0.0f;
constexpr float kWallRight = 1024.0f;
constexpr float kFloor = 768.0f;
constexpr float kMaxAngle = 180.0f;

constexpr float kBallLeft = 20.0f;
constexpr float kBallTop = 720.0f;
constexpr float kBallRight = 68.0f;
constexpr float kBallBottom = 752.0f;
constexpr float kBallCell[4] = {20.0f, 0.0f, 26.0f, 4.0f};

// With both buttons held the two steps cancel, except at 0, where the right one is refused and the
// angle becomes 1.
void TurnAim() {
  if (g_mouseRight && g_aimAngle > 0.0f) {
    g_aimAngle -= 1.0f;
  }
  if (g_mouseLeft && g_aimAngle < kMaxAngle) {
    g_aimAngle += 1.0f;
  }
}

void Charge() {
  if (!g_mouseMiddle) {
    // Letting go early ends the charge: no more power can be added until BounceBall sets the count
    // back to 0.
    if (g_chargeFrames != 0) {
      g_chargeFrames = kChargeSpent;
    }
    return;
  }
  // Ten steps at most. After a floor contact the first gives 5.0 and nine more add 0.8 each, 12.2
  // in all.
  if (g_chargeFrames < kChargeSteps) {
    if (g_chargeFrames == 0) {
      PlayEffect(kEffectLaunch);
    }
    g_launchPower += kChargeStep;
    // The first charge step after a floor contact is the launch itself: it starts from a
    // fixed power, whatever the bounce left behind.
    if (g_landed) {
      g_landed = false;
      g_launchPower = kLaunchPower;
    }
    g_bounceCount = 0.0f;
    ++g_chargeFrames;
  } else if (g_chargeFrames > kChargeSteps) {
    g_bounceCount = 0.0f;
  }
}

void ComputeVelocity() {
  const int degrees = static_cast<int>(g_aimAngle);  // always a whole number in 0..180
  const double sine = AimSine(degrees);
  const double cosine = AimCosine(degrees);
  g_ballVx = static_cast<float>(cosine * g_ballSpeed);
  // y grows downwards, so gravity adds and launch power subtracts: 10 frames at sine 1 and power
  // 12.2 give 4.8 - 12.2 = -7.4.
  g_ballVy =
      static_cast<float>(static_cast<double>(g_flightFrames) * kGravity - sine * g_launchPower);
}

void ShiftTrail() {
  // Oldest first, so each quad takes its neighbour's place before that one is overwritten.
  for (int i = kTrailCount - 1; i >= 0; --i) {
    const SpriteQuad& newer = i == 0 ? g_ball : g_trail[i - 1];
    for (int corner = 0; corner < 4; ++corner) {
      g_trail[i].vertices[corner].x = newer.vertices[corner].x;
      g_trail[i].vertices[corner].y = newer.vertices[corner].y;
    }
  }
}

void KeepInsideWalls() {
  const float left = g_ball.vertices[0].x;
  if (left < kWallLeft) {
    TranslateQuad(g_ball, kWallLeft - left, 0.0f, 0.0f);
  }
  const float right = g_ball.vertices[2].x;
  if (right > kWallRight) {
    TranslateQuad(g_ball, kWallRight - right, 0.0f, 0.0f);
  }
}

void LandOnFloor() {
  const float bottom = g_ball.vertices[2].y;
  if (bottom > kFloor) {
    // Must come before g_flightFrames is cleared for the next arc; g_ballVy still holds this
    // frame's impact speed.
    g_launchPower = BounceBall(g_ballVy);
    TranslateQuad(g_ball, 0.0f, kFloor - bottom, 0.0f);
    g_flightFrames = 0;
    g_landed = true;
  }
}

}  // namespace

void SetupBallQuads() {
  SetupQuad(g_ball, 255, kBallLeft, kBallTop, kBallRight, kBallBottom, kBallCell[0], kBallCell[1],
            kBallCell[2], kBallCell[3]);
  for (SpriteQuad& quad : g_trail) {
    SetupQuad(quad, 50, kBallLeft, kBallTop, kBallRight, kBallBottom, kBallCell[0], kBallCell[1],
              kBallCell[2], kBallCell[3]);
  }
}

void ResetBall() {
  g_ballInsets = kBallInsets;
  g_aimAngle = 90.0f;
  g_ballSpeed = 10.0f;
  g_launchPower = 0.0f;
  g_ballVx = 0.0f;
  g_ballVy = 0.0f;
  g_flightFrames = 0;
  g_chargeFrames = 0;
  g_bounceCount = 0.0f;
  g_landed = false;
  g_ballAnimTick = 0;
}

void StepBall() {
  TurnAim();
  Charge();
  ComputeVelocity();
  ShiftTrail();
  TranslateQuad(g_ball, g_ballVx, g_ballVy, 0.0f);
  // Counted before LandOnFloor, whose reset to 0 must stand: the rebound then starts at full power
  // without a frame of gravity.
  ++g_flightFrames;
  KeepInsideWalls();
  LandOnFloor();
  g_ballFast = std::fabs(g_ballVy) > kFastSpeed;
}

float BounceBall(float impactSpeed) {
  // Read before the count goes up, so the first bounce uses damping 0.
  const float damping = BounceDamping(g_bounceCount);
  const float power = static_cast<float>(static_cast<double>(damping) * impactSpeed);
  g_bounceCount += 1.0f;
  // Cleared before the cut-off returns, so a ball that has stopped bouncing can be launched again.
  g_chargeFrames = 0;
  if (power < kBounceCutOff) {
    g_bounceCount = 0.0f;
    return 0.0f;
  }
  PlayEffect(kEffectLaunch);
  return power;
}

void ReadControls() {
  const std::uint8_t buttons = PolledControlBits();
  g_mouseLeft = (buttons & kProofLeft) != 0;
  g_mouseRight = (buttons & kProofRight) != 0;
  g_mouseMiddle = (buttons & kProofMiddle) != 0;
  RecordPlayFrame(buttons);
}

std::uint8_t PolledControlBits() {
  const auto held = [](int button, std::uint8_t bit) {
    return (g_mouseState.rgbButtons[button] & kDownBit) != 0 ? bit : std::uint8_t{0};
  };
  return static_cast<std::uint8_t>(held(kButtonLeft, kProofLeft) | held(kButtonRight, kProofRight) |
                                   held(kButtonMiddle, kProofMiddle));
}
