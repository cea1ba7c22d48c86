// ball.h -- the ball: its state, the per-frame flight with floor bounces, and the controls.
#pragma once

#include <cstdint>

#include "game/quad.h"

inline constexpr int kTrailCount = 5;
// The ball's collision box: 32 x 32 about its centre, narrower than its 48-pixel picture.
inline constexpr InsetRect kBallInsets = {16, 16, 16, 16};

extern SpriteQuad g_ball;                 // 48 x 32 pixels
extern SpriteQuad g_trail[kTrailCount];   // afterimages, 0 newest
extern InsetRect g_ballInsets;            // kBallInsets from every reset on
extern float g_aimAngle;                  // degrees, whole numbers 0..180, 90 straight up
extern float g_ballSpeed;
extern float g_launchPower;
extern float g_ballVx;
extern float g_ballVy;                    // positive downwards
extern std::int32_t g_flightFrames;
extern std::int32_t g_chargeFrames;       // 0 armed, 1..10 charging, 11 spent
extern float g_bounceCount;
extern bool g_landed;
extern bool g_ballFast;                   // never reset: false only at program start
extern std::int32_t g_ballAnimTick;

// Control flags: the previous frame's buttons; false at program start, never reset.
extern bool g_mouseLeft;
extern bool g_mouseRight;
extern bool g_mouseMiddle;

// Initialisation scene: sets up the ball (alpha 255) and the five afterimages (alpha 50) at
// (20, 720)-(68, 752) with texture cell (20, 0)-(26, 4).
void SetupBallQuads();

// Start of every run (ResetRun): every value of the ball state back to its start value;
// g_ballFast, the quads and the control flags are left alone.
void ResetBall();

// First step of every play frame: aim, charge, velocity, afterimages, move, walls, floor.
void StepBall();

// Floor contact with impact speed v: returns the new launch power (0 once it dies out).
float BounceBall(float impactSpeed);

// Near the end of every play frame: copies mouse buttons 0, 1, 2 into the control flags, and
// hands them to the proof recorder.
void ReadControls();

// The buttons this frame's poll left in the mouse state (the keys already laid over them) as
// kProofLeft | kProofRight | kProofMiddle: what ReadControls copies at the end of a play frame.
std::uint8_t PolledControlBits();
