// scene_draw.h -- one play frame's picture: background, ball, board and head-up display.
#pragma once

// Play frame, after the collision pass: the whole picture, later draws on top.
void DrawPlayScene();

// The parts of DrawPlayScene, in its order: the ball with its afterimages (its animation runs
// on without a device), then every active board object.
void DrawBall();
void DrawBoard();
