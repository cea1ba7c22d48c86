// web/main.cpp -- the game's entry in a browser tab: the program started on the web host, then
// one step of its own loop per animation frame, never blocking.
#include <emscripten.h>

#include "app/program.h"
#include "platform/web/host.h"

namespace {

LoopEnd g_end = LoopEnd::Closed;

// The browser's animation frame: the sound plays on as far as the browser has played it, then
// the loop takes its step (events, and a frame when the pacer's slot has come).
void StepPage() {
  PlayWebAudio();
  if (StepMessageLoop(LoopBlocking::Forbidden, g_end)) return;
  emscripten_cancel_main_loop();
  ShowRunEnded(EndProgram(GetWebHost(), g_end));
}

}  // namespace

int main() {
  if (!StartProgram(GetWebHost())) {
    ShowRunEnded(kExitFailedStart);
    return kExitFailedStart;
  }
  // Paced by the display (requestAnimationFrame); main returns and the page keeps the program.
  emscripten_set_main_loop(StepPage, 0, false);
  return kExitNormal;
}
