// sdl/graphics_opengl_probe.cpp -- what OpenGL runs on: the X server's direct-rendering
// extensions, or GL_RENDERER from a hidden one-pixel OpenGL window and context.
#include "platform/sdl/graphics_opengl_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
using GetStringFn = const unsigned char* (*)(unsigned);

}  // namespace

bool XServerOffersNoDirectRendering(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const char* videoDriver = SDL_GetCurrentVideoDriver();
  if (window == nullptr || videoDriver == nullptr || std::strcmp(videoDriver, "x11") != 0) {
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return false;
  }
  // Xlib is already loaded by SDL's X11 video driver; looked up rather than linked so that the
  // game keeps needing nothing but SDL.
  using QueryExtensionFn = Bool (*)(Display*, const char*, int*, int*, int*);
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return false;
  auto queryExtension =
      reinterpret_cast<QueryExtensionFn>(SDL_LoadFunction(xlib, "XQueryExtension"));
  bool direct = queryExtension == nullptr;  // cannot tell: not plain
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!direct && queryExtension(info.info.x11.display, extension, &opcode, &event, &error)) {
      direct = true;
    }
  }
  SDL_UnloadObject(xlib);
  return !direct;
#else
  (void)window;
  return false;
#endif
}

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
