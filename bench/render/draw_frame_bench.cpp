// draw_frame_bench.cpp -- what a full board costs over the bare background, per frame, with
// and without the cached board layer, and with the server number popped: on the headless device
// (the software rasteriser tests draw on) and on SDL's software renderer in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/stage_files.h"
#include "net/score_report.h"
#include "platform/graphics_setup.h"
#include "platform/sdl/graphics_device.h"
#include "render/board_layer.h"
#include "render/device.h"
#include "render/hud_layout.h"
#include "render/scene_draw.h"
#include "render/textures.h"

namespace {

// Every cell taken: obstacles with a scattering of movers and goals, so every kind is stepped.
void WriteFullStage() {
  const char kinds[] = "****w***b**g";
  std::uint8_t* text = g_stageText[0];
  std::memset(text, 0, kStageBufferSize);
  for (int row = 0; row < kBoardRows; ++row) {
    for (int column = 0; column < kBoardColumns; ++column) {
      text[row * kStageRowStride + column] =
          static_cast<std::uint8_t>(kinds[(row * 7 + column) % (sizeof kinds - 1)]);
    }
    text[row * kStageRowStride + 32] = '\r';
    text[row * kStageRowStride + 33] = '\n';
  }
}

enum class Device {
  kHeadless,     // the headless device's own rasteriser
  kSdlSoftware,  // SDL's software renderer on a surface in memory
};

// The initialisation and build scenes, with the game's pictures on the device asked for (made
// again, textures and all, when the previous benchmark drew on the other); false when they are
// missing.
bool StartGame(Device device) {
  static bool started = false;
  static Device current = Device::kHeadless;
  if (started && current == device) {
    return g_pSpriteTexture != nullptr;
  }
  ReleaseD3D();
  current = device;
  g_pD3DDevice = device == Device::kHeadless ? CreateHeadlessGraphicsDevice(1024, 768)
                                             : CreateSdlMemoryGraphicsDevice(1024, 768);
  if (g_pD3DDevice == nullptr || chdir(QUOLVA_GAME_DIR) != 0) {
    return false;
  }
  SetRenderStates();
  LoadTextures();
  if (started) {
    return g_pSpriteTexture != nullptr;
  }
  started = true;
  SetupBallQuads();
  SetupHudQuads();
  SetupNumberQuads();
  ResetBall();
  g_stageNo = 1;
  g_userId = 4321;
  g_serverNumber = 1234;
  g_serverTime = 2345;
  WriteFullStage();
  BuildBoard();
  return g_pSpriteTexture != nullptr;
}

// Logic and picture of one play frame. The collision pass is left out: on a full board the ball
// always touches something, and each miss would rebuild the board and each clear would wait for
// the score server.
void PlayOneFrame() {
  g_pD3DDevice->Clear(0xFF808080u);
  g_pD3DDevice->BeginScene();
  StepBall();
  UpdateObjects();
  if (g_popActive) {
    StepPop();
  }
  g_ballFast = true;  // the worst case: the five afterimages drawn as well
  DrawPlayScene();
  g_pD3DDevice->EndScene();
  g_pD3DDevice->Present();
}

void DrawFullBoard(benchmark::State& state, Device device, bool batched, bool layered) {
  if (!StartGame(device)) {
    state.SkipWithError("the game's pictures are missing from " QUOLVA_GAME_DIR);
    return;
  }
  SetQuadBatching(g_pD3DDevice, batched);
  SetBoardLayerEnabled(layered);
  for (auto _ : state) {
    PlayOneFrame();
  }
  SetBoardLayerEnabled(true);
  SetQuadBatching(g_pD3DDevice, true);
}

void BM_DrawFullBoardFrame(benchmark::State& state, Device device) {
  DrawFullBoard(state, device, true, true);
}
BENCHMARK_CAPTURE(BM_DrawFullBoardFrame, headless, Device::kHeadless)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawFullBoardFrame, sdl_software, Device::kSdlSoftware)
    ->Unit(benchmark::kMicrosecond);

// For comparison: the same frame drawing the background and all 768 board quads instead of
// the cached layer, and on SDL that again with every quad sent to SDL on its own.
void BM_DrawFullBoardFrameWithoutLayer(benchmark::State& state, Device device) {
  DrawFullBoard(state, device, true, false);
}
BENCHMARK_CAPTURE(BM_DrawFullBoardFrameWithoutLayer, headless, Device::kHeadless)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawFullBoardFrameWithoutLayer, sdl_software, Device::kSdlSoftware)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawFullBoardFrameOneCallPerQuad(benchmark::State& state) {
  DrawFullBoard(state, Device::kSdlSoftware, false, false);
}
BENCHMARK(BM_DrawFullBoardFrameOneCallPerQuad)->Unit(benchmark::kMicrosecond);

// The first frame after a clear, the server number at four and a half times its size: the
// device cuts each scaled digit into pieces of one texel, the most any frame asks of it.
void BM_DrawFullBoardFrameWithPoppedNumber(benchmark::State& state, Device device) {
  if (!StartGame(device)) {
    state.SkipWithError("the game's pictures are missing from " QUOLVA_GAME_DIR);
    return;
  }
  for (auto _ : state) {
    SetupNumberQuads();
    StartPop();
    PlayOneFrame();
  }
  SetupNumberQuads();
  g_popActive = false;
}
BENCHMARK_CAPTURE(BM_DrawFullBoardFrameWithPoppedNumber, headless, Device::kHeadless)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawFullBoardFrameWithPoppedNumber, sdl_software, Device::kSdlSoftware)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawBareFrame(benchmark::State& state, Device device) {
  if (!StartGame(device)) {
    state.SkipWithError("the game's pictures are missing from " QUOLVA_GAME_DIR);
    return;
  }
  for (auto _ : state) {
    g_pD3DDevice->Clear(0xFF808080u);
    g_pD3DDevice->BeginScene();
    g_pD3DDevice->SetTexture(g_pBackTexture);
    g_pD3DDevice->DrawQuad(g_backQuad.vertices);
    g_pD3DDevice->EndScene();
    g_pD3DDevice->Present();
  }
}
BENCHMARK_CAPTURE(BM_DrawBareFrame, headless, Device::kHeadless)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawBareFrame, sdl_software, Device::kSdlSoftware)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
