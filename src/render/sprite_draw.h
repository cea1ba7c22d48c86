// sprite_draw.h -- one quad drawn with a texture: the draw every picture of the game is made of.
#pragma once

#include "game/quad.h"
#include "platform/graphics_device.h"

// Binds texture and draws the quad on g_pD3DDevice; nothing without a device, and nothing shows
// without a texture.
void DrawTexturedQuad(Texture* texture, const SpriteQuad& quad);

// One quad from the sprite sheet (g_pSpriteTexture): the ball, the board, the HUD glyphs.
void DrawSprite(const SpriteQuad& quad);
