// full_board.h -- the board the play logic is timed on, natively and in WebAssembly: every one of
// its 768 cells filled, the ball kept above it.
#pragma once

// Every cell holds an object, rows cycling through all five kinds, so every per-frame pass
// has movers to move, goals to animate and 768 boxes to test. False when the board did not fill.
bool BuildFullBoard();

// High above the screen (there is no ceiling) the ball tests every box and touches none: called
// before each timed frame.
void KeepBallAboveTheBoard();

// One frame of the play logic alone: the ball's step, the objects' updates, the collision tests.
void StepPlayLogic();

// Whether the timed frames stayed in play: a touch would have run a score exchange.
bool StillInPlay();
