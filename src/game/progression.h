// progression.h -- objects moving and animating, the collision pass, clears, misses, runs.
#pragma once

#include <cstdint>

#include "game/board.h"

inline constexpr std::int32_t kLastStage = 14;
inline constexpr std::int32_t kClearTimeCap = 60000;

extern std::int32_t g_stageNo;    // 1..14
extern std::int32_t g_stageTime;  // play frames since the run began or the last clear
// Whether clears, a run's start and the hello are exchanged with the score server: true in the
// game. A proof's replay and a watched run turn it off, so they never open a connection.
extern bool g_reportScores;

// Second step of the play frame: every active object moves or animates by its kind.
void UpdateObjects();
void AnimateGoal(StageObject& object);
void MoveObjectHorizontally(StageObject& object);
void MoveObjectVertically(StageObject& object);

// Fourth step of the play frame: every active object overlapping the ball, in pool order, is a
// clear (sound, the stage's proof, report to the score server, pop) or a miss (sound); either
// rebuilds (311).
void CheckCollisions();

// Start of a run (initialisation scene): the proof record dropped, ball reset, stage time 0,
// start report, stage 1.
void ResetRun();
