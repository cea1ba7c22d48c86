// textures.h -- the background ("matback.bmp") and the sprite sheet ("mat.bmp").
#pragma once

#include <cstdint>

#include "platform/graphics_device.h"

extern Texture* g_pBackTexture;    // null when not loaded
extern Texture* g_pSpriteTexture;  // null when not loaded
// Counts LoadTextures calls: pictures kept from the textures (the board layer) compare it to
// know when they were drawn from images since replaced.
extern std::uint32_t g_textureLoads;

// Start of every initialisation scene: both images from the current directory; a failure
// shows its message, and without the background the sprite sheet is not tried.
void LoadTextures();

// F1 restart and ReleaseD3D: background first, then the sprite sheet; each set to null.
void ReleaseTextures();
