// headless_host.cpp -- the headless devices installed in the globals the program's start sets.
#include "app/headless_host.h"

#include "app/main_window.h"
#include "app/program.h"
#include "platform/audio_output.h"
#include "platform/graphics_setup.h"
#include "platform/headless/audio_output.h"
#include "render/device.h"

namespace {

HeadlessHost* g_headlessHost = nullptr;

// Static stream buffers give their buffers back into the output at exit, so it never goes.
AudioOutput& HeadlessOutput() {
  static HeadlessAudioOutput* output = new HeadlessAudioOutput;
  return *output;
}

}  // namespace

HeadlessHost& InstallHeadlessHost() {
  RemoveHeadlessHost();
  g_headlessHost = new HeadlessHost;
  g_pEvents = &g_headlessHost->events;
  g_bActive = 1;

  g_pD3DDevice = CreateHeadlessGraphicsDevice(kClientWidth, kClientHeight);
  g_pAudioOutput = &HeadlessOutput();
  StartDevices(new ScriptedInputSystem(&g_headlessHost->input));
  return *g_headlessHost;
}

void RemoveHeadlessHost() {
  if (g_headlessHost == nullptr) return;
  ReleaseDevices();
  g_pEvents = nullptr;
  delete g_headlessHost;
  g_headlessHost = nullptr;
}

void SetScriptedKey(HeadlessHost& host, int keyCode, bool down) {
  if (keyCode < 0 || keyCode >= static_cast<int>(kKeyboardStateSize)) return;
  host.input.keyboard[keyCode] = down ? 0x80 : 0;
}

void SetScriptedButtons(HeadlessHost& host, bool left, bool right, bool middle) {
  host.input.mouse[12] = left ? 0x80 : 0;
  host.input.mouse[13] = right ? 0x80 : 0;
  host.input.mouse[14] = middle ? 0x80 : 0;
}
