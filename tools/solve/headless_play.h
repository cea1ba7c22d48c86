// headless_play.h -- the game logic run without display or sound: a run's start, one frame at a
// time in the frame cycle's order, and snapshots of every global the play depends on.
#pragma once

#include <cstdint>
#include <vector>

#include "game/board.h"
#include "game/quad.h"
#include "game/pop.h"

// Loads the stage files from the current directory, sets up the quads, starts a run (its
// score report goes to a loopback port nothing listens on) and builds stage 1, as the
// initialisation frame does.
void StartHeadlessRun();

enum class FrameOutcome { Nothing, Miss, Clear, Shortcut, Other };

// One frame as the frame cycle runs it with these buttons (replay bits): the poll, then the
// build (scene 311) or the play steps (scene 312) with the HUD's stage-time count.
// Clear: the stage advanced by one plain goal; Shortcut: by one special goal (three stages, or
// back to 1); Other: any other change of stage (two goals touched at once).
FrameOutcome RunHeadlessFrame(std::uint8_t buttons);

// Every global a play frame reads or writes. Within one board only the entries that BuildBoard
// filled change, so a snapshot may keep just the first objectCount entries of the pool.
struct GameSnapshot {
  std::vector<StageObject> objects;
  SpriteQuad ball;
  SpriteQuad trail[5];
  InsetRect ballInsets;
  float aimAngle, ballSpeed, launchPower, ballVx, ballVy, bounceCount;
  std::int32_t flightFrames, chargeFrames, ballAnimTick;
  bool landed, ballFast, mouseLeft, mouseRight, mouseMiddle;
  std::int32_t stageNo, stageTime, frameNo;
  bool popActive;
  SpriteQuad numberQuads[kNumberDigits];
  std::int16_t clearedStage, nextStage;
  std::uint16_t clearTime;
};

void SaveGame(GameSnapshot& snapshot, int objectCount = kObjectCount);

// Number of pool entries up to and including the last active one.
int UsedObjectCount();
void RestoreGame(const GameSnapshot& snapshot);
