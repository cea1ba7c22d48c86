// input_state.cpp -- this frame's keyboard and mouse state.
#include "input/input_state.h"

std::uint8_t g_keyState[kKeyCount] = {};
MouseState g_mouseState = {};
