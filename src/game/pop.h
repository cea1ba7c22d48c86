// pop.h -- the server number's four digits that jump to five times their size on a clear.
#pragma once

#include "game/quad.h"

inline constexpr int kNumberDigits = 4;

extern SpriteQuad g_numberQuads[kNumberDigits];  // index 0 units (x 520) .. 3 thousands (x 460)
extern bool g_popActive;                         // set while the digits shrink back

// Initialisation scene, last of the quad set-ups: alpha 150, 16 x 16 at y 30.
void SetupNumberQuads();

// Collision pass, on a clear after the report: scales each digit by 5 about its centre.
void StartPop();

// Play frame, while g_popActive: scales each digit by 0.9f; ends below 17 pixels wide.
void StepPop();
