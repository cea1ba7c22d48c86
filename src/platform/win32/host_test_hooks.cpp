// win32/host_test_hooks.cpp -- the held frame and the replayed mouse of the Wine tests.
#include "platform/win32/host_test_hooks.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host_files.h"
#include "platform/win32/host_window.h"

namespace {

// A replay of the whole run is a few thousand frames; a file far beyond that is not a replay.
constexpr long kMaxReplayFrames = 1 << 20;
constexpr std::uint8_t kReplayButtons = 7;

long g_holdFrame = 0;  // 0: no hold asked for
long g_presented = 0;
bool g_holdPending = false;
bool g_replaying = false;
std::vector<std::uint8_t> g_replay;

// Milliseconds since the process was created, for the start-up figures.
long long MillisecondsSinceStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER a, b;
  a.LowPart = created.dwLowDateTime;
  a.HighPart = created.dwHighDateTime;
  b.LowPart = now.dwLowDateTime;
  b.HighPart = now.dwHighDateTime;
  return static_cast<long long>((b.QuadPart - a.QuadPart) / 10000);  // 100 ns units
}

bool ReadReplay(const char* path) {
  std::FILE* file = OpenGameFile(path);
  if (file == nullptr) {
    std::fprintf(stderr, "QUOLVA_TEST_REPLAY: cannot open %s\n", path);
    return false;
  }
  g_replay.clear();
  int byte = 0;
  while ((byte = std::fgetc(file)) != EOF && static_cast<long>(g_replay.size()) < kMaxReplayFrames) {
    g_replay.push_back(static_cast<std::uint8_t>(byte) & kReplayButtons);
  }
  const bool ok = std::ferror(file) == 0 && byte == EOF;
  std::fclose(file);
  if (!ok) std::fprintf(stderr, "QUOLVA_TEST_REPLAY: %s cannot be read whole\n", path);
  return ok;
}

// Plays the replay's buttons whatever the focus: the test's window may never get it.
class ReplayDevice : public InputDevice {
 public:
  explicit ReplayDevice(InputDeviceKind kind) : kind_(kind) {}
  InputResult SetCooperativeLevel(HostWindow*) override { return InputResult::Ok; }
  InputResult SetRelativeAxes() override {
    return kind_ == InputDeviceKind::Mouse ? InputResult::Ok : InputResult::Failed;
  }
  InputResult Acquire() override { return InputResult::Ok; }
  void Unacquire() override {}
  InputResult GetDeviceState(void* buffer, std::size_t size) override {
    if (size != StateSizeOf(kind_)) return InputResult::Failed;
    std::memset(buffer, 0, size);
    if (kind_ == InputDeviceKind::Keyboard) return InputResult::Ok;
    // The first poll is the initialisation frame's; the replay starts with the first play frame.
    const std::size_t frame = polls_++;
    if (frame == 0) return InputResult::Ok;
    if (frame - 1 < g_replay.size()) {
      const std::uint8_t buttons = g_replay[frame - 1];
      auto* state = static_cast<std::uint8_t*>(buffer);
      for (int button = 0; button < 3; ++button) {
        state[12 + button] = (buttons & (1u << button)) != 0 ? 0x80 : 0;
      }
    } else if (frame - 1 == g_replay.size() && g_hWnd != nullptr) {
      PostMessageW(g_hWnd->hwnd, WM_CLOSE, 0, 0);
    }
    return InputResult::Ok;
  }

 private:
  InputDeviceKind kind_;
  std::size_t polls_ = 0;
};

class ReplayInputSystem : public InputSystem {
 public:
  InputDevice* CreateDevice(InputDeviceKind kind) override { return new ReplayDevice(kind); }
};

}  // namespace

void ReadTestHooks() {
  const char* hold = std::getenv("QUOLVA_TEST_HOLD_FRAME");
  if (hold != nullptr && hold[0] != '\0') g_holdFrame = std::strtol(hold, nullptr, 10);
  const char* replay = std::getenv("QUOLVA_TEST_REPLAY");
  if (replay != nullptr && replay[0] != '\0') g_replaying = ReadReplay(replay);
}

void NoteFramePresented() {
  ++g_presented;
  if (g_holdFrame > 0 && g_presented == g_holdFrame) {
    g_holdPending = true;
    std::fprintf(stderr, "held frame %ld, %lld ms after the start\n", g_holdFrame,
                 MillisecondsSinceStart());
    std::fflush(stderr);
  }
}

bool TakeTestHookEvent(HostEvent& event) {
  if (!g_holdPending) return false;
  g_holdPending = false;
  event.kind = HostEventKind::Minimised;
  return true;
}

bool FramesUnpaced() { return g_replaying; }

InputSystem* CreateReplayInputSystem() {
  return g_replaying ? new ReplayInputSystem : nullptr;
}
