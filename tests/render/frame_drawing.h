// frame_drawing.h -- test helper: what the initialisation scene readies for drawing a play frame, without music or stages.
#pragma once

#include "game/ball.h"
#include "game/pop.h"
#include "render/device.h"
#include "render/hud_layout.h"
#include "render/textures.h"

// On the started device: the game's render states, its textures, every quad, and the ball at its
// start. False when the sprite sheet did not load.
inline bool ReadyFrameDrawing() {
  SetRenderStates();
  LoadTextures();
  if (g_pSpriteTexture == nullptr) return false;
  SetupBallQuads();
  SetupHudQuads();
  SetupNumberQuads();
  ResetBall();
  return true;
}
