// board_layer.h -- the background and the board objects that never move or change, drawn once
// into a full-screen layer that stands in for all of them in every play frame.
#pragma once

#include "game/quad.h"

// Play scene, first draw: the layer, composed again first when the board, the textures, the
// background quad or the device changed since it was drawn. False when there is no layer to
// use (turned off, or the device cannot keep one): nothing was drawn, and the caller draws the
// background and the whole board itself.
bool DrawBoardLayer();

// Play scene, for every quad drawn after the layer and before the board (the ball and its
// afterimages): the still objects under it are drawn again over it, as the board covers the
// ball. Does nothing in a frame without the layer.
void NoteDrawnUnderBoard(const SpriteQuad& quad);

// Play scene, in place of drawing the whole board when DrawBoardLayer returned true: in pool
// order, every active object the layer does not hold (movers, animated goals) and every still
// object that something drawn earlier in this frame overlaps; the picture is the one drawing
// every quad gives.
void DrawBoardOverLayer();

// ReleaseD3D and ResetD3D, before the device goes or is reset (which it refuses while the
// texture is held): the layer's texture. The next play frame makes and composes it again.
void ReleaseBoardLayer();

// Tests and benchmarks: with false, play frames draw the background and every board quad as if
// there were no layer; the picture must be the same either way.
void SetBoardLayerEnabled(bool enabled);
