// sdl/graphics_bmp.h -- reads a BMP into the 32-bit ARGB pixels the device's textures are made
// from.
#pragma once

#include <SDL.h>

// Any BMP SDL reads (8-bit palette, 24- and 32-bit) as an ARGB8888 surface whose pixels are all
// opaque; with colourKeyMagenta every pixel of exactly red 255, green 0, blue 255 becomes
// transparent black instead. Null when the file cannot be read; the caller frees the surface.
SDL_Surface* LoadBmpAsArgb(const char* path, bool colourKeyMagenta);
