// headless_play.cpp -- the program's own frame run without a display, fed scripted buttons.
#include "headless_play.h"

#include <cstddef>
#include <cstring>

#include "app/frame_cycle.h"
#include "game/ball.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "input/devices.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "platform/headless/host_input.h"
#include "replay_file.h"

namespace {

// What the scripted mouse reports to the frame's poll; no key is ever held.
InputScript g_script;

}  // namespace

void StartHeadlessRun() {
  // Port 1 on loopback refuses at once, so a report costs no waiting.
  SetScoreServerEndpoint("127.0.0.1", 1);
  // The buttons reach the game through the program's own poll of a keyboard and mouse.
  ReplaceInputSystem(new ScriptedInputSystem(&g_script));
  LoadStageFiles();
  SetupBallQuads();
  SetupNumberQuads();
  g_popActive = false;
  ResetRun();
  BuildBoard();
}

FrameOutcome RunHeadlessFrame(std::uint8_t buttons) {
  // g_script is the object whose address StartHeadlessRun gave to the scripted input system, so
  // what is written here is what the poll inside StepFrame sees. All three buttons are set or
  // cleared on every call, so no press lingers from an earlier frame or across a RestoreGame.
  std::uint8_t* mouseButtons = g_script.mouse + offsetof(MouseState, rgbButtons);
  mouseButtons[kButtonLeft] = (buttons & kReplayLeft) != 0 ? kDownBit : 0;
  mouseButtons[kButtonRight] = (buttons & kReplayRight) != 0 ? kDownBit : 0;
  mouseButtons[kButtonMiddle] = (buttons & kReplayMiddle) != 0 ? kDownBit : 0;
  // Scene and stage are noted before StepFrame because the frame itself can change both.
  const bool played = g_frameNo == kScenePlay;
  const std::int32_t stageBefore = g_stageNo;
  StepFrame();
  // Only a play frame that ends by asking for a new board has an outcome. The build frame that
  // follows starts outside kScenePlay and so reports Nothing.
  if (!played || g_frameNo != kSceneBuild) return FrameOutcome::Nothing;
  if (g_stageNo == stageBefore) return FrameOutcome::Miss;
  // From stage 2 a plain goal leads to 3 and a special one to 5. A special goal on any of the last
  // three stages wraps to 1; on kLastStage both targets are 1, and the plain test below comes
  // first, so that reads as Clear.
  const std::int32_t plain = stageBefore == kLastStage ? 1 : stageBefore + 1;
  const std::int32_t special = stageBefore + 3 > kLastStage ? 1 : stageBefore + 3;
  // The stage number alone can mislead: two plain clears in one frame from kLastStage - 1 also end
  // at 1, the special target. The cleared stage then no longer matches the stage played.
  if (g_clearedStage != stageBefore) return FrameOutcome::Other;
  if (g_stageNo == plain) return FrameOutcome::Clear;
  return g_stageNo == special ? FrameOutcome::Shortcut : FrameOutcome::Other;
}

// Gaps count too: with only entries 0 and 5 active the result is 6, and with none active it is 0.
// That makes it a valid prefix length for SaveGame.
int UsedObjectCount() {
  int count = 0;
  for (int i = 0; i < kObjectCount; ++i) {
    if (g_objects[i].active != 0) count = i + 1;
  }
  return count;
}

void SaveGame(GameSnapshot& s, int objectCount) {
  // The vector's size is the only record of how many entries were kept, and RestoreGame copies
  // back exactly that many.
  s.objects.assign(g_objects, g_objects + objectCount);
  s.ball = g_ball;
  std::memcpy(s.trail, g_trail, sizeof g_trail);
  s.ballInsets = g_ballInsets;
  s.aimAngle = g_aimAngle;
  s.ballSpeed = g_ballSpeed;
  s.launchPower = g_launchPower;
  s.ballVx = g_ballVx;
  s.ballVy = g_ballVy;
  s.bounceCount = g_bounceCount;
  s.flightFrames = g_flightFrames;
  s.chargeFrames = g_chargeFrames;
  s.ballAnimTick = g_ballAnimTick;
  s.landed = g_landed;
  s.ballFast = g_ballFast;
  s.mouseLeft = g_mouseLeft;
  s.mouseRight = g_mouseRight;
  s.mouseMiddle = g_mouseMiddle;
  s.stageNo = g_stageNo;
  s.stageTime = g_stageTime;
  s.frameNo = g_frameNo;
  s.popActive = g_popActive;
  std::memcpy(s.numberQuads, g_numberQuads, sizeof g_numberQuads);
  s.clearedStage = g_clearedStage;
  s.nextStage = g_nextStage;
  s.clearTime = g_clearTime;
}

// Pool entries beyond the saved prefix keep their present contents, so a shortened snapshot fits
// only the board it was taken on. Going back to another stage needs one with all kObjectCount
// entries, as main takes at each stage start.
void RestoreGame(const GameSnapshot& s) {
  std::memcpy(g_objects, s.objects.data(), sizeof(StageObject) * s.objects.size());
  g_ball = s.ball;
  std::memcpy(g_trail, s.trail, sizeof g_trail);
  g_ballInsets = s.ballInsets;
  g_aimAngle = s.aimAngle;
  g_ballSpeed = s.ballSpeed;
  g_launchPower = s.launchPower;
  g_ballVx = s.ballVx;
  g_ballVy = s.ballVy;
  g_bounceCount = s.bounceCount;
  g_flightFrames = s.flightFrames;
  g_chargeFrames = s.chargeFrames;
  g_ballAnimTick = s.ballAnimTick;
  g_landed = s.landed;
  g_ballFast = s.ballFast;
  g_mouseLeft = s.mouseLeft;
  g_mouseRight = s.mouseRight;
  g_mouseMiddle = s.mouseMiddle;
  g_stageNo = s.stageNo;
  g_stageTime = s.stageTime;
  // A snapshot may be taken right after a tolerated miss, when the scene is already kSceneBuild;
  // restoring the scene makes the next frame rebuild the board.
  g_frameNo = s.frameNo;
  g_popActive = s.popActive;
  std::memcpy(g_numberQuads, s.numberQuads, sizeof g_numberQuads);
  g_clearedStage = s.clearedStage;
  g_nextStage = s.nextStage;
  g_clearTime = s.clearTime;
}
