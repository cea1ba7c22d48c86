// program.cpp -- start-up and shutdown order of the game around the message loop, on any host.
#include "app/program.h"

#include "app/frame_cycle.h"
#include "app/main_window.h"
#include "app/proof_watch.h"
#include "input/devices.h"
#include "net/score_report.h"
#include "platform/audio_output.h"
#include "platform/host.h"
#include "render/device.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"

namespace {

void FailStart(Host& host) {
  g_pEvents = nullptr;
  host.CloseMainWindow();
  host.Stop();
}

}  // namespace

void StartDevices(Host& host) {
  g_deviceLost = false;  // a new drawing device
  g_pAudioOutput = &host.Audio();
  InitDirectMusic();
  InitDirectSound();
  CreateInputSystem(host.CreateInputSystem());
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

bool StartProgram(Host& host) {
  if (!host.Start()) return false;
  g_pEvents = &host.Events();
  if (!InitWindow(host) || InitD3D() < 0) {
    FailStart(host);
    return false;
  }
  StartDevices(host);
  if (WatchSource* watched = host.WatchedProof(); watched != nullptr) StartProofWatch(*watched);
  ReadSettings();
  host.EndStartUp();
  return true;
}

int EndProgram(Host& host, LoopEnd end) {
  // A loop that could not block may leave exchanges behind; none outlives the program.
  DropScoreReports();
  ReleaseDevices();
  // The stream buffers and the sound device go at process exit, after this; the host's video
  // system stays up for them, so stopping it is left to the exit too.
  host.CloseMainWindow();
  g_pEvents = nullptr;

  switch (end) {
    case LoopEnd::Closed:
      return kExitNormal;
    case LoopEnd::FrameFailed:
    case LoopEnd::WaitFailed:
      return kExitFailedFrame;
  }
  return kExitFailedFrame;
}

int RunProgram(Host& host) {
  if (!StartProgram(host)) return kExitFailedStart;
  return EndProgram(host, RunMessageLoop());
}
