// devices.h -- the input system, the keyboard and the mouse, and their per-frame polls.
#pragma once

#include "platform/host_input.h"

// Each pointer owns its object; null when not created and again after ReleaseInput.
extern InputSystem* g_pDInput;
extern InputDevice* g_pKeyboard;
extern InputDevice* g_pMouse;

// How often one poll asks again for a device that keeps reporting its input as lost.
inline constexpr int kAcquireAttempts = 8;

// Program entry, after the drawing device: takes ownership of the system the host made
// (the SDL one in the program, a scripted one in tests). False when there is none.
bool CreateInputSystem(InputSystem* system);

// Program entry, right after CreateInputSystem: each device bound to g_hWnd and acquired if
// the window has the focus. False at the first step that fails; a device already created stays.
bool InitKeyboard();
bool InitMouse();

// Tests, the solver and benchmarks: whatever input system was in place is released and system
// (ownership taken) installed with both devices, as the program entry does.
void ReplaceInputSystem(InputSystem* system);

// Start of every frame, keyboard first: this frame's g_keyState and g_mouseState. A failed
// read leaves the state cleared (nothing seen held), and a lost device is asked for again.
void PollKeyboard();
void PollMouse();

// First step of the shutdown: keyboard, mouse, then the system; each pointer set to null.
void ReleaseInput();
