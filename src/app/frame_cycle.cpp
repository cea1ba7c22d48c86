// frame_cycle.cpp -- the per-frame cycle, the scene dispatch and the two composite scenes.
// StepFrame holds the one order of a frame's steps: the program, the tests and the solver all
// run it.
#include "app/frame_cycle.h"

#include <cstdio>

#include "app/proof_watch.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "input/devices.h"
#include "input/input_state.h"
#include "input/key_buttons.h"
#include "net/score_report.h"
#include "platform/host_clock.h"
#include "platform/host_debug_log.h"
#include "platform/host_message_box.h"
#include "render/device.h"
#include "render/hud_layout.h"
#include "render/scene_draw.h"
#include "render/textures.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"

std::uint32_t g_frameTime = 0;
std::uint32_t g_rateTime = 0;
std::int32_t g_rateFrames = 0;
bool g_deviceLost = false;

namespace {

constexpr std::uint32_t kClearColour = 0xFF646464;  // opaque grey 100, 100, 100
constexpr std::uint32_t kRateInterval = 1000;       // ms between rate lines

void CountFrameRate() {
  ++g_rateFrames;
  // Unsigned difference: the line keeps coming once a second across the clock's wrap.
  if (g_frameTime - g_rateTime < kRateInterval) return;
  char line[64];
  std::snprintf(line, sizeof line, "SceneNo：%2d / %04d FPS\n", static_cast<int>(g_frameNo),
                static_cast<int>(g_rateFrames));
  WriteDebugText(line);
  g_rateFrames = 0;
  g_rateTime = g_frameTime;
}

}  // namespace

bool RunFrame() {
  // The game waits with its picture, as it does while minimised.
  if (g_deviceLost && !ResetDevice()) return true;
  g_frameTime = ReadMilliseconds();
  g_pD3DDevice->Clear(kClearColour);
  g_pD3DDevice->BeginScene();

  if (!(IsWatchingProof() ? StepWatchFrame() : StepFrame())) return false;

  CountFrameRate();
  g_pD3DDevice->EndScene();
  if (g_pD3DDevice->Present() == PresentResult::DeviceLost) g_deviceLost = true;
  return true;
}

bool ResetDevice() {
  if (g_pD3DDevice == nullptr) return true;
  // ResetD3D lets go of the board layer's target first: the device is not reset under it.
  g_deviceLost = !ResetD3D();
  return !g_deviceLost;
}

bool StepFrame() {
  PollKeyboard();
  PollMouse();
  MapKeysOntoButtons();

  switch (g_frameNo) {
    case kSceneInit:
      InitScene();
      BuildBoard();  // the same frame builds stage 1, whatever InitScene left in g_frameNo
      break;
    case kSceneBuild:
      BuildBoard();
      break;
    case kScenePlay:
      PlayFrame();
      break;
    default:
      // Only a corruption can bring this: every write stores one of the three scenes.
      ShowMessageBox("g_frameNoの値が問題です。", "ERROR");
      return false;
  }
  return true;
}

void InitScene() {
  LoadTextures();

  SetupBallQuads();
  SetupHudQuads();
  SetupNumberQuads();

  // The music starts again from its beginning at every initialisation.
  CreateMusic();
  g_streamBuffer[0].Stop();
  g_streamBuffer[0].Play();
  LoadSegment(50, "ケポ_ジ.wav");
  LoadSegment(51, "ケポ_オ.wav");
  LoadSegment(52, "ケポ_ク.wav");

  LoadStageFiles();
  ResetRun();
  // A watched run greets nobody: the hello's reply would change the player's stored id.
  if (g_reportScores) {
    g_requestKind = 0;
    ReportToScoreServer(nullptr);
  }

  g_frameNo = kSceneBuild;
}

void PlayFrame() {
  StepBall();
  UpdateObjects();
  if (g_popActive) StepPop();
  CheckCollisions();
  DrawPlayScene();
  KeepMusicPlaying();
  ReadControls();
  // Last write of the frame: a restart wins over the rebuild a clear or miss just asked for.
  if ((g_keyState[kKeyF1] & kDownBit) != 0) {
    ReleaseTextures();
    g_frameNo = kSceneInit;
  }
}
