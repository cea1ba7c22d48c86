// headless_host.h -- runs the game frame by frame without a display, for tests.
#pragma once

#include <cstdint>

#include "platform/headless/host_events.h"
#include "platform/headless/host_input.h"
#include "platform/host.h"

// The host of the tests: no video system and no window (the drawing device draws in memory),
// the headless sound output, and the scripted keyboard, mouse and event queue a test drives
// and inspects. Message boxes, the clock and the debug text stay what the test installed.
class HeadlessHost final : public Host {
 public:
  bool Start() override { return true; }
  EventSource& Events() override { return events; }
  // No window: g_hWnd stays as it is, and the in-memory device needs none.
  bool OpenMainWindow(const char*, int, int) override { return true; }
  AudioOutput& Audio() override;
  InputSystem* CreateInputSystem() override;
  void EndStartUp() override {}
  void CloseMainWindow() override {}
  void Stop() override {}

  InputScript input;
  ScriptedEventSource events;
};

// Installs the headless host in place of a backend's, as the program's start-up would: the
// 1024 x 768 in-memory drawing device, then StartDevices on this host (the headless sound
// output with the effect and music set-up, the scripted input system with both devices
// acquired, the render states), the scripted event queue, an active window. Scene and game
// state are left as they are.
HeadlessHost& InstallHeadlessHost();

// Undoes InstallHeadlessHost in shutdown order: input, effects, drawing device.
void RemoveHeadlessHost();

// Sets or clears a key (a classic PC key code, e.g. kKeyF1) in the scripted keyboard.
void SetScriptedKey(HeadlessHost& host, int keyCode, bool down);

// Sets the scripted mouse buttons (left, right, middle) for the following polls.
void SetScriptedButtons(HeadlessHost& host, bool left, bool right, bool middle);
