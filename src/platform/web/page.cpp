// page.cpp -- the page around the canvas: the hold on the first play frame until the player
// clicks, the page's visibility, and the screen that ends a run.
#include "platform/web/page.h"

#include <emscripten.h>

#include "platform/web/host.h"

namespace {

// The first frame initialises and builds stage 1 without drawing; the second is the first play
// frame, which the page shows under its "click to play" until the player's gesture.
constexpr int kFramesBeforeHold = 2;

int g_presentedFrames = 0;
bool g_hidden = false;

// clang-format off
EM_JS(int, PlayerHasClicked, (), {
  return Module.quolvaPlayerStarted ? 1 : 0;
});

EM_JS(void, ShowPlayOverlay, (), {
  if (typeof Module.quolvaFirstFrameShown === "function") Module.quolvaFirstFrameShown();
});

EM_JS(void, ShowEndedOverlay, (int exitCode), {
  if (typeof Module.quolvaShowEnded === "function") Module.quolvaShowEnded(exitCode);
});
// clang-format on

}  // namespace

void NotePresentedFrame() {
  if (g_presentedFrames == kFramesBeforeHold) return;
  if (++g_presentedFrames == kFramesBeforeHold) ShowPlayOverlay();
}

bool PageHoldsGame() {
  if (g_hidden) return true;
  return g_presentedFrames >= kFramesBeforeHold && PlayerHasClicked() == 0;
}

void SetPageHidden(bool hidden) { g_hidden = hidden; }

void ShowRunEnded(int exitCode) { ShowEndedOverlay(exitCode); }
