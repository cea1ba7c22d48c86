// sdl_opengl_probe.cpp -- GL_RENDERER from a hidden one-pixel OpenGL window and context.
#include "platform/sdl_opengl_probe.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
using GetStringFn = const unsigned char* (*)(unsigned);

}  // namespace

bool ReadOpenGlRendererName(char* name, std::size_t size) {
  if (name == nullptr || size == 0) return false;
  name[0] = '\0';
  SDL_Window* window =
      SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return false;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context != nullptr) {
    // The context is current on this thread once made.
    auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (text != nullptr) std::snprintf(name, size, "%s", reinterpret_cast<const char*>(text));
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
  return name[0] != '\0';
}
