// main_window.cpp -- the main window, what its events do, and the message loop around frames.
#include "app/main_window.h"

#include "app/frame_cycle.h"
#include "app/frame_pacer.h"
#include "platform/sdl/host.h"
#include "render/device.h"

std::int32_t g_bActive = 0;
EventSource* g_pEvents = nullptr;

bool InitWindow() {
  if (OpenSdlMainWindow(kWindowTitle, kClientWidth, kClientHeight) == nullptr) return false;
  // The window is shown now, not minimised: frames may run (no device to reset yet).
  g_bActive = 1;
  return true;
}

bool HandleWindowEvent(const HostEvent& event) {
  switch (event.kind) {
    case HostEventKind::Close:
      return false;
    case HostEventKind::EscapeKey:
      // Closes like the close button, after whatever is already waiting.
      g_pEvents->PostClose();
      return true;
    case HostEventKind::Minimised:
      g_bActive = 0;
      return true;
    case HostEventKind::Restored:
      g_bActive = 1;
      ResetD3D();  // a failure is retried by the next restore
      return true;
    case HostEventKind::Other:
      return true;
  }
  return true;
}

LoopEnd RunMessageLoop() {
  HostEvent event{};
  for (;;) {
    if (g_pEvents->PollEvent(event)) {
      if (!HandleWindowEvent(event)) return LoopEnd::Closed;
      continue;
    }
    if (g_bActive != 0) {
      if (!RunFrame()) return LoopEnd::FrameFailed;
      g_pEvents->Sleep(1);
      PaceFrame();
      continue;
    }
    // Minimised: no frame until something happens to the window.
    if (!g_pEvents->WaitEvent(event)) return LoopEnd::WaitFailed;
    if (!HandleWindowEvent(event)) return LoopEnd::Closed;
  }
}
