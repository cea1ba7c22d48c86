// flight_tables.h -- the sine and cosine of every whole-degree aim and the bounce damping of every
// bounce count, as tables the compiler works out, so the flight calls no maths library.
#pragma once

#include <cfloat>

// A server replays what a player did and must see the clear on the very frame the player's game
// saw it, whatever compiler and C library either was built with. So the flight takes its
// transcendental values from these tables, and float and double must round to their own
// precision: no x87 excess precision (SSE2 on 32-bit x86) and no fast-math.
static_assert(FLT_EVAL_METHOD == 0,
              "the play needs float and double evaluated in their own precision "
              "(on 32-bit x86 build with -msse2 -mfpmath=sse)");
#ifdef __FAST_MATH__
#error "the play's rounding must not change: build the game without -ffast-math"
#endif

inline constexpr int kAimDegrees = 181;  // the aim is a whole number of degrees, 0..180

// sin and cos of the aim's radians (degrees times the single-precision pi / 180, rounded to
// single precision), each the double-precision value rounded to single precision.
float AimSine(int degrees);
float AimCosine(int degrees);

// 0.81 (single precision) raised to a whole bounce count, worked out in double precision and
// rounded to single precision. From some count on that is 0, and stays 0 for every larger one.
float BounceDamping(float bounceCount);

// The first bounce count whose damping is 0 in single precision.
int FirstVanishingBounce();
