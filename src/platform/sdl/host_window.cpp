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

}  // namespace

void ChooseSdlVideoDrivers() {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (requested != nullptr && requested[0] != '\0') return;  // asked for by name, tests' dummy too
  SDL_SetHint(SDL_HINT_VIDEODRIVER, kScreenVideoDrivers);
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
