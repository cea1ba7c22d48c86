// sdl/host_window.cpp -- the main window on SDL: fixed client area, hidden pointer.
#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/host.h"
#include "platform/sdl/host_window.h"

namespace {

HostWindow g_sdlMainWindow = {nullptr};

// Drivers that put a window on a player's screen, in SDL's own order of preference. Left to
// itself SDL ends its list with "offscreen", which draws nowhere: without a display the game
// would run on unseen.
constexpr const char* kScreenVideoDrivers = "x11,wayland";
// Outside a Wayland session (no WAYLAND_DISPLAY) a Wayland attempt can only fail, and when X11
// is not there either it fails noisily: libwayland prints "XDG_RUNTIME_DIR is invalid" to
// standard error, ahead of the game's own message, where a player can do nothing about it.
constexpr const char* kX11VideoDriverOnly = "x11";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

void ChooseSdlVideoDrivers() {
  if (IsSet("SDL_VIDEODRIVER")) return;  // asked for by name, tests' dummy too
  SDL_SetHint(SDL_HINT_VIDEODRIVER,
              IsSet("WAYLAND_DISPLAY") ? kScreenVideoDrivers : kX11VideoDriverOnly);
}

HostWindow* OpenSdlMainWindow(const char* title, int width, int height) {
  // Created hidden and without the resizable flag: the window manager offers neither a sizing
  // border nor maximise, and the player never sees it before its size is final.
  SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return nullptr;
  g_sdlMainWindow.sdlWindow = window;
  g_hWnd = &g_sdlMainWindow;
  SDL_ShowWindow(window);
  SDL_ShowCursor(SDL_DISABLE);
  // A newly shown window takes the input focus, as players expect; without a window manager
  // (a bare X server) nobody else would hand it over. Failure only means no focus yet.
  SDL_SetWindowInputFocus(window);
  return g_hWnd;
}

void CloseSdlMainWindow() {
  if (g_sdlMainWindow.sdlWindow == nullptr) return;
  SDL_DestroyWindow(g_sdlMainWindow.sdlWindow);
  g_sdlMainWindow.sdlWindow = nullptr;
}
