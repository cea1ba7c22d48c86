// main_window.cpp -- the main window, what its events do, and the message loop around frames.
#include "app/main_window.h"

#include "app/frame_cycle.h"
#include "app/frame_pacer.h"
#include "net/score_report.h"
#include "platform/host.h"

std::int32_t g_bActive = 0;
EventSource* g_pEvents = nullptr;

bool InitWindow(Host& host) {
  if (!host.OpenMainWindow(kWindowTitle, kClientWidth, kClientHeight)) return false;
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
      ResetDevice();  // a failure leaves the device lost: the next frame tries again
      return true;
    case HostEventKind::Other:
      return true;
  }
  return true;
}

namespace {

// A step that may not block cannot wait out a score exchange in the frame that asks for one: the
// exchanges go on across the steps, a poll each, and the frames keep drawing meanwhile. Outside
// such a step (the native loop, tests that run frames themselves) an exchange runs in its call.
class ScoreWaitingForStep {
 public:
  explicit ScoreWaitingForStep(bool mayBlock) {
    if (mayBlock) return;
    SetScoreWaiting(ScoreWaiting::kAcrossSteps);
    StepScoreReports();
  }
  ~ScoreWaitingForStep() { SetScoreWaiting(ScoreWaiting::kInCall); }
  ScoreWaitingForStep(const ScoreWaitingForStep&) = delete;
  ScoreWaitingForStep& operator=(const ScoreWaitingForStep&) = delete;
};

}  // namespace

bool StepMessageLoop(LoopBlocking blocking, LoopEnd& end) {
  const bool mayBlock = blocking == LoopBlocking::Allowed;
  const ScoreWaitingForStep scoreWaiting(mayBlock);
  HostEvent event{};
  while (g_pEvents->PollEvent(event)) {
    if (!HandleWindowEvent(event)) {
      end = LoopEnd::Closed;
      return false;
    }
  }
  if (g_bActive != 0) {
    if (!mayBlock && !FrameSlotReached()) return true;
    if (!RunFrame()) {
      end = LoopEnd::FrameFailed;
      return false;
    }
    if (mayBlock) {
      g_pEvents->Sleep(1);
      PaceFrame();
    } else {
      ScheduleNextFrame();
    }
    return true;
  }
  // Minimised: no frame until something happens to the window.
  if (!mayBlock) return true;
  if (!g_pEvents->WaitEvent(event)) {
    end = LoopEnd::WaitFailed;
    return false;
  }
  if (!HandleWindowEvent(event)) {
    end = LoopEnd::Closed;
    return false;
  }
  return true;
}

LoopEnd RunMessageLoop() {
  LoopEnd end = LoopEnd::Closed;
  while (StepMessageLoop(LoopBlocking::Allowed, end)) {
  }
  return end;
}
