// scene.h -- the scene number that tells the frame cycle what the next frame runs.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kSceneInit = 310;   // load and set up everything, start a run
inline constexpr std::int32_t kSceneBuild = 311;  // build the board of the current stage
inline constexpr std::int32_t kScenePlay = 312;   // one play frame

// 310 at program start; written by InitScene (311), BuildBoard (312), CheckCollisions (311)
// and the F1 test of the play frame (310). The frame cycle dispatches on it.
extern std::int32_t g_frameNo;
