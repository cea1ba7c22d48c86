// hud_layout.h -- the background quad and the head-up display's quads, and where they sit.
#pragma once

#include "game/quad.h"

extern SpriteQuad g_backQuad;
extern SpriteQuad g_stageTimeQuads[6];
extern SpriteQuad g_serverTimeQuads[6];
extern SpriteQuad g_idQuads[7];  // four id digits (0 units .. 3 thousands), three label cells

// Initialisation scene, after the ball quads: the background and every HUD quad.
void SetupHudQuads();
