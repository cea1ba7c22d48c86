// sdl_opengl_probe.h -- asks which OpenGL renderer the system would draw the window with,
// before any renderer of the window is made.
#pragma once

#include <cstddef>

// InitD3D, before making the window's renderer: copies the GL_RENDERER string of a throw-away
// hidden OpenGL window into name (cut to size bytes with its NUL). False, with name empty, when
// OpenGL cannot be used here (no driver, or a video driver without it such as the dummy one).
// Needs SDL's video system; leaves no window or context behind.
bool ReadOpenGlRendererName(char* name, std::size_t size);
