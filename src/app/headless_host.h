// headless_host.h -- runs the game frame by frame without a display, for tests.
#pragma once

#include <cstdint>

#include "platform/headless/host_events.h"
#include "platform/headless/host_input.h"

// What a test drives and inspects: the scripted keyboard and mouse, and the event queue of
// the message loop.
struct HeadlessHost {
  InputScript input;
  ScriptedEventSource events;
};

// Installs the headless host in place of the SDL one, as the program's start-up would: the
// 1024 x 768 in-memory drawing device with its render states, the headless sound output with
// the effect and music set-up, the scripted input system with both devices acquired, the
// scripted event queue, an active window. Scene and game state are left as they are.
HeadlessHost& InstallHeadlessHost();

// Undoes InstallHeadlessHost in shutdown order: input, effects, drawing device.
void RemoveHeadlessHost();

// Sets or clears a key (a classic PC key code, e.g. kKeyF1) in the scripted keyboard.
void SetScriptedKey(HeadlessHost& host, int keyCode, bool down);

// Sets the scripted mouse buttons (left, right, middle) for the following polls.
void SetScriptedButtons(HeadlessHost& host, bool left, bool right, bool middle);
