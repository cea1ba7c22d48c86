// scene_draw.h -- one play frame's picture: background, ball, board and head-up display.
#pragma once

#include "game/quad.h"

extern SpriteQuad g_backQuad;
extern SpriteQuad g_stageTimeQuads[6];
extern SpriteQuad g_serverTimeQuads[6];
extern SpriteQuad g_idQuads[7];  // four id digits (0 units .. 3 thousands), three label cells

// Initialisation scene, after the ball quads: the background and every HUD quad.
void SetupHudQuads();

// One quad from the sprite sheet; nothing without a device.
void DrawSprite(const SpriteQuad& quad);

// Play frame, after the collision pass: the whole picture, later draws on top.
void DrawPlayScene();
void DrawBall();
void DrawBoard();
void DrawTimeRows();  // also advances g_stageTime: the only place it counts
void DrawIdAndNumber();
