// sdl/graphics_opengl_probe.h -- asks what OpenGL would draw the window with, before any
// renderer of the window is made.
#pragma once

#include <SDL.h>

#include <cstddef>

// InitD3D, before making the window's renderer: whether the window's X server offers OpenGL no
// direct rendering at all (none of DRI3, DRI2 or NVIDIA's GLX, as on Xvfb), so that Mesa can
// only rasterise on the CPU. Answered from the X server's extension list without loading
// OpenGL, whose driver start-up would cost more than the rest of the game's. False on other
// video drivers (Wayland, the dummy one) and whenever the answer is not plain.
bool XServerOffersNoDirectRendering(SDL_Window* window);

// InitD3D, before making the window's renderer: copies the GL_RENDERER string of a throw-away
// hidden OpenGL window into name (cut to size bytes with its NUL). False, with name empty, when
// OpenGL cannot be used here (no driver, or a video driver without it such as the dummy one).
// Needs SDL's video system; leaves no window or context behind.
bool ReadOpenGlRendererName(char* name, std::size_t size);
