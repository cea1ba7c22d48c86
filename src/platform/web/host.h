// web/host.h -- the program's host in a browser tab (GetWebHost) and the parts it is made of:
// the canvas as the main window, its events and input, the clock and log, in-page boxes, and
// what the page shows around the game.
#pragma once

#include "platform/host.h"
#include "platform/host_events.h"
#include "platform/host_input.h"

// The web backend's entry (web/main.cpp): the host it hands the program. Lives as long as the
// page.
Host& GetWebHost();

// Called by the entry once per animation frame, before the loop's step: the sound output plays
// on as far as the browser has played (the music's buffer and its position notifications).
void PlayWebAudio();

// Called by the entry once the program has ended (Escape, or a failed start or frame): the page
// says the run is over and links back to the leaderboard; a page cannot close its tab.
void ShowRunEnded(int exitCode);

// WebHost::Start: the canvas's keyboard, mouse, focus and visibility callbacks. The keys and
// buttons count only while the canvas has the focus; F1, the arrows and Space are kept from the
// browser then; Escape queues an EscapeKey event.
void InstallWebInputCallbacks();

// WebHost::Events: the loop's events. Besides Escape and the page being hidden or shown, the
// page holds the game on its first play frame until the player clicks (the browser lets sound
// start only after a gesture): that hold reaches the loop as Minimised, the click as Restored.
EventSource& GetWebEventSource();
// Called by the key callback: queues an event behind those pending.
void PushWebEvent(HostEventKind kind);

// WebHost::CreateInputSystem: the canvas's keyboard and mouse, or the buttons a test put in the
// page (quolvaReplayButtons, one entry a frame) in their place. Owned by the caller.
InputSystem* CreateWebInputSystem();

// WebHost::WatchedProof: the recorded run the page's address asks to watch (the page fetches
// its proof), or null to play.
WatchSource* GetWebWatchSource();

// WebHost::Start: the page's clock for the frame-rate line, the console for the debug text
// (only when the page's address asks for it with fps=1), and message boxes as an overlay on the
// page (echoed to the console while echo is on: during start-up).
void InstallWebClockAndLog();
void InstallWebMessageBox();
void SetMessageEchoToConsole(bool echo);

// WebHost::Start, before the program reads its settings: the settings file kept in the page's
// storage (ReplaceGameFile stores it there too) put back into the in-memory file system.
void RestoreStoredGameFiles();
