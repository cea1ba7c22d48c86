// sprite_draw.cpp -- quads drawn with a texture on the device, when there is one.
#include "render/sprite_draw.h"

#include "render/device.h"
#include "render/textures.h"

void DrawTexturedQuad(Texture* texture, const SpriteQuad& quad) {
  if (g_pD3DDevice == nullptr) {
    return;
  }
  g_pD3DDevice->SetTexture(texture);
  g_pD3DDevice->DrawQuad(quad.vertices);
}

void DrawSprite(const SpriteQuad& quad) { DrawTexturedQuad(g_pSpriteTexture, quad); }
