// proof_watch.cpp -- watching a recorded clear: the host's bytes decoded, then the proof's play
// (proof/proof_play.h, the same steps the server's check takes) one frame per displayed frame.
#include "app/proof_watch.h"

#include <cstddef>
#include <cstdio>

#include "app/frame_cycle.h"
#include "game/ball.h"
#include "game/progression.h"
#include "game/scene.h"
#include "input/devices.h"
#include "input/input_state.h"
#include "platform/headless/host_input.h"
#include "proof/proof_format.h"
#include "proof/proof_play.h"
#include "render/scene_draw.h"
#include "sound/sound_setup.h"

namespace {

enum class WatchState : std::uint8_t {
  kOff,
  kWaiting,  // for the proof's bytes
  kTaken,    // decoded: its play begins with the next frame
  kPlaying,
  kOver,
};

WatchState g_watchState = WatchState::kOff;
WatchSource* g_watchSource = nullptr;
// What the watch's keyboard and mouse report: no key, and the proof's buttons.
InputScript g_watchInput;
std::uint8_t g_watchBytes[kProofLongestBytes];
Proof g_watchProof;
ProofPlay g_watchPlay;

void SetWatchButtons(std::uint8_t buttons) {
  std::uint8_t* mouse = g_watchInput.mouse + offsetof(MouseState, rgbButtons);
  mouse[kButtonLeft] = (buttons & kProofLeft) != 0 ? kDownBit : 0;
  mouse[kButtonRight] = (buttons & kProofRight) != 0 ? kDownBit : 0;
  mouse[kButtonMiddle] = (buttons & kProofMiddle) != 0 ? kDownBit : 0;
}

void EndWatch(WatchEnd end, const char* text) {
  g_watchState = WatchState::kOver;
  SetWatchButtons(0);
  g_watchSource->ShowWatchEnded(end, text);
}

// The game's picture as it stands, drawn again without moving on: the drawing counts the stage
// time and turns the ball, so both are put back.
void DrawStill() {
  const std::int32_t time = g_stageTime;
  const std::int32_t tick = g_ballAnimTick;
  DrawPlayScene();
  g_stageTime = time;
  g_ballAnimTick = tick;
  KeepMusicPlaying();
}

// The bytes in: the proof decoded, or the watch ended with why not.
void TakeProof(std::size_t count) {
  char text[192];
  const ProofError error = count > sizeof g_watchBytes
                               ? ProofError::kTooLong
                               : DecodeProof(g_watchBytes, count, &g_watchProof);
  if (error != ProofError::kNone) {
    std::snprintf(text, sizeof text, "The recorded run is damaged: %s.", DescribeProofError(error));
    EndWatch(WatchEnd::kDamaged, text);
    return;
  }
  g_watchState = WatchState::kTaken;
}

void EndPlay(ProofPlayStep step) {
  char text[192];
  const ReplayVerdict& verdict = g_watchPlay.verdict;
  if (step == ProofPlayStep::kProven) {
    std::snprintf(text, sizeof text,
                  "You watched player %04d clear stage %d: %d frames, time %d, %d %s.",
                  static_cast<int>(g_watchProof.userId), static_cast<int>(g_watchProof.start.stage),
                  static_cast<int>(verdict.playFrames), static_cast<int>(verdict.clearTime),
                  static_cast<int>(verdict.misses), verdict.misses == 1 ? "miss" : "misses");
    EndWatch(WatchEnd::kWatched, text);
    return;
  }
  std::snprintf(text, sizeof text, "The recorded run does not clear stage %d: %s.",
                static_cast<int>(g_watchProof.start.stage), DescribeReplayOutcome(verdict.outcome));
  EndWatch(WatchEnd::kNotCleared, text);
}

bool StepWaiting() {
  // The first frame loads the pictures, sounds and stages the proof is played with.
  if (g_frameNo == kSceneInit) return StepFrame();
  std::size_t count = 0;
  switch (g_watchSource->FetchProof(g_watchBytes, sizeof g_watchBytes, &count)) {
    case WatchFetch::kWaiting:
      return StepFrame();  // stage 1 stands still meanwhile: no button is held
    case WatchFetch::kMissing:
      EndWatch(WatchEnd::kMissing, "There is no recorded run to watch here.");
      break;
    case WatchFetch::kFailed:
      EndWatch(WatchEnd::kFailed, "The recorded run could not be fetched.");
      break;
    case WatchFetch::kReady:
      TakeProof(count);
      // Its play begins with the next frame, a build frame, which draws nothing; this one shows
      // the board as it stands (a host may hold the game on it until the player is ready).
      break;
  }
  DrawStill();
  return true;
}

bool StepPlaying() {
  SetWatchButtons(ProofPlayButtons(g_watchPlay));
  if (!StepFrame()) return false;
  const ProofPlayStep step = EndProofPlayFrame(g_watchPlay);
  if (step != ProofPlayStep::kGoesOn) EndPlay(step);
  return true;
}

}  // namespace

void StartProofWatch(WatchSource& source) {
  g_watchSource = &source;
  g_watchState = WatchState::kWaiting;
  g_reportScores = false;
  g_watchInput = InputScript{};
  ReplaceInputSystem(new ScriptedInputSystem(&g_watchInput));
}

bool IsWatchingProof() { return g_watchState != WatchState::kOff; }

bool StepWatchFrame() {
  switch (g_watchState) {
    case WatchState::kOff:
      return StepFrame();
    case WatchState::kWaiting:
      return StepWaiting();
    case WatchState::kTaken:
      BeginProofPlay(g_watchPlay, g_watchProof);
      g_watchState = WatchState::kPlaying;
      return StepPlaying();
    case WatchState::kPlaying:
      return StepPlaying();
    case WatchState::kOver:
      // The clear's picture stays (the frame after it would build the next stage), the music
      // goes on.
      DrawStill();
      return true;
  }
  return true;
}

void StopProofWatch() {
  g_watchState = WatchState::kOff;
  g_watchSource = nullptr;
  g_reportScores = true;
}
