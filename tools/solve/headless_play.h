// headless_play.h -- the game run without display or sound: a run's start, one frame at a time
// through the program's frame cycle, and snapshots of every global the play depends on.
#pragma once

#include <cstdint>
#include <vector>

#include "game/board.h"
#include "game/pop.h"
#include "game/quad.h"

// Installs a scripted keyboard and mouse, loads the stage files from the current directory,
// sets up the quads, starts a run (its score report goes to a loopback port nothing listens on)
// and builds stage 1, as the initialisation frame does. No drawing device: frames draw nothing.
void StartHeadlessRun();

enum class FrameOutcome { Nothing, Miss, Clear, Shortcut, Other };

// One frame of the program's own frame cycle (StepFrame), the scripted mouse holding these
// buttons (replay bits) for its poll.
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
