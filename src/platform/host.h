// host.h -- what a backend hands the program: its start and stop, the main window, and the
// services the game runs on. One implementation per backend (sdl/host.cpp; a Windows or a
// browser backend implements the same), plus the headless one the tests install.
#pragma once

#include "platform/audio_output.h"
#include "platform/host_events.h"
#include "platform/host_input.h"
#include "platform/host_watch.h"

// The backend's entry (main now; WinMain, a browser's start) makes its host and hands it to the
// program (RunProgram, or StartProgram for a loop the browser drives), which calls it in the
// order below, on the game thread. The drawing device is not the host's: InitD3D makes it
// through graphics_setup.h, which each backend defines.
class Host {
 public:
  virtual ~Host() = default;

  // StartProgram, first: message boxes (each also echoed to standard error until EndStartUp,
  // so that a failed start reads from a terminal too), the video and event system, then the
  // clock and the debug text. False when the game cannot run here (no display), after a
  // message box saying why; nothing else is called then.
  virtual bool Start() = 0;

  // StartProgram, after Start: the message loop's events (g_pEvents); lives as long as the host.
  virtual EventSource& Events() = 0;

  // InitWindow: opens the main window, shown, with a fixed width x height client area and no
  // pointer over it, and sets g_hWnd. False when no window can be made, after writing why to
  // standard error.
  virtual bool OpenMainWindow(const char* title, int width, int height) = 0;

  // StartDevices, once the drawing device exists: the sound output (g_pAudioOutput). It lives
  // until the process ends: stream buffers in static storage give their buffers back to it.
  virtual AudioOutput& Audio() = 0;

  // StartDevices, after the sound: a keyboard and mouse system, owned by the caller (g_pDInput).
  virtual InputSystem* CreateInputSystem() = 0;

  // StartProgram, last, before the first frame: message boxes stop echoing to standard error.
  virtual void EndStartUp() = 0;

  // EndProgram after the drawing device has gone, and a failed start: closes the main window
  // (g_hWnd keeps pointing at its now empty record). Harmless when none was opened.
  virtual void CloseMainWindow() = 0;

  // StartProgram, after StartDevices: the recorded clear the player asked to watch in place of
  // playing, or null (the default) to play. Lives as long as the host.
  virtual WatchSource* WatchedProof() { return nullptr; }

  // A failed start only, last: stops what Start started. A normal end leaves that to the
  // process exit, since the sound output is still in use while statics are torn down.
  virtual void Stop() = 0;
};
