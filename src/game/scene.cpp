// scene.cpp -- the scene number the frame cycle dispatches on.
#include "game/scene.h"

std::int32_t g_frameNo = kSceneInit;
