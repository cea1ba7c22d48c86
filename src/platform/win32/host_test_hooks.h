// win32/host_test_hooks.h -- what the Wine tests drive the real exe with, read from the
// environment at the host's start; a player's game never sets them and runs as if they were not
// there.
//   QUOLVA_TEST_HOLD_FRAME=N  after the Nth frame is presented the loop is told the window went
//                             to the taskbar, so that frame stays on screen for a screenshot;
//                             "held frame N, T ms after the start" goes to standard error.
//   QUOLVA_TEST_REPLAY=FILE   the mouse buttons of every frame, one byte each (bit 0 left, 1
//                             right, 2 middle), read by the mouse from its second poll on (the
//                             first frame initialises), whatever the focus; frames run back to
//                             back, and the window closes after the last one.
#pragma once

#include "platform/host_events.h"
#include "platform/host_input.h"

// Win32Host::Start.
void ReadTestHooks();

// The device's Present, after every frame shown.
void NoteFramePresented();

// The event source's poll: the held frame's stand-in for a minimise, once.
bool TakeTestHookEvent(HostEvent& event);

// The event source's sleep: no pacing while a replay runs.
bool FramesUnpaced();

// Win32Host::CreateInputSystem: the replay's keyboard and mouse while a replay is asked for,
// else null. Owned by the caller.
InputSystem* CreateReplayInputSystem();
