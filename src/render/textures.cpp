// textures.cpp -- loads and releases the background and the sprite sheet.
#include "render/textures.h"

#include "platform/host_message_box.h"
#include "render/device.h"

Texture* g_pBackTexture = nullptr;
Texture* g_pSpriteTexture = nullptr;
std::uint32_t g_textureLoads = 0;

void LoadTextures() {
  // A second load without a release in between must not strand the first pair.
  ReleaseTextures();
  ++g_textureLoads;
  if (g_pD3DDevice != nullptr) {
    g_pBackTexture = g_pD3DDevice->LoadTexture("matback.bmp", false);
  }
  if (g_pBackTexture == nullptr) {
    ShowMessageBox("matback.bmp の読み込み失敗", "ERROR");
    return;
  }
  // Magenta is the sheet's see-through colour: the ball and the glyphs are cut out by it.
  g_pSpriteTexture = g_pD3DDevice->LoadTexture("mat.bmp", true);
  if (g_pSpriteTexture == nullptr) {
    ShowMessageBox("mat.bmp の読み込み失敗", "ERROR");
  }
}

void ReleaseTextures() {
  delete g_pBackTexture;
  g_pBackTexture = nullptr;
  delete g_pSpriteTexture;
  g_pSpriteTexture = nullptr;
}
