// program.cpp -- start-up and shutdown order of the game around the message loop.
#include "app/program.h"

#include <SDL.h>

#include <cstdio>

#include "app/frame_cycle.h"
#include "app/main_window.h"
#include "input/devices.h"
#include "net/score_report.h"
#include "platform/audio_output.h"
#include "platform/host_message_box.h"
#include "platform/sdl/audio_output.h"
#include "platform/sdl/host.h"
#include "render/device.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"

namespace {

constexpr int kExitFailedStart = 1;
constexpr int kExitFailedFrame = 2;

int FailStart(EventSource* events) {
  delete events;
  g_pEvents = nullptr;
  CloseSdlMainWindow();
  SDL_Quit();
  return kExitFailedStart;
}

}  // namespace

void StartDevices(InputSystem* inputSystem) {
  g_deviceLost = false;  // a new drawing device
  InitDirectMusic();
  InitDirectSound();
  CreateInputSystem(inputSystem);
  InitKeyboard();
  InitMouse();
  SetRenderStates();
}

void ReleaseDevices() {
  ReleaseInput();
  UnloadSegments();
  ReleaseDirectMusic();
  ReleaseD3D();
}

int RunProgram() {
  // A failed start must be readable from a terminal too, not only from a box.
  InstallSdlMessageBox();
  SetMessageEchoToStandardError(true);
  ChooseSdlVideoDrivers();
  // SDL's start takes the place of the COM start-up the game once needed.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "画面を開けません (SDL: %s)。X11 の DISPLAY か Wayland の WAYLAND_DISPLAY を確かめてください。",
                  SDL_GetError());
    ShowMessageBox(text, "ERROR");
    return kExitFailedStart;
  }
  InstallSdlClockAndLog();
  EventSource* events = CreateSdlEventSource();
  g_pEvents = events;

  if (!InitWindow()) {
    std::fprintf(stderr, "ウィンドウを作成できません: %s\n", SDL_GetError());
    return FailStart(events);
  }
  if (InitD3D() < 0) return FailStart(events);

  g_pAudioOutput = &GetSdlAudioOutput();
  StartDevices(CreateSdlInputSystem());
  ReadSettings();
  SetMessageEchoToStandardError(false);

  const LoopEnd end = RunMessageLoop();

  ReleaseDevices();
  // The stream buffers and the sound device go at process exit, after this; SDL stays up for
  // them, so SDL_Quit is left to the exit too.
  CloseSdlMainWindow();
  g_pEvents = nullptr;
  delete events;

  switch (end) {
    case LoopEnd::Closed:
      return 0;
    case LoopEnd::FrameFailed:
    case LoopEnd::WaitFailed:
      return kExitFailedFrame;
  }
  return kExitFailedFrame;
}
