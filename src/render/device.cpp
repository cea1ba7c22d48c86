// device.cpp -- the device global, its blending states, the headless device, its reset and the
// shutdown.
#include "render/device.h"

#include "platform/graphics_setup.h"
#include "render/board_layer.h"
#include "render/textures.h"

GraphicsDevice* g_pD3DDevice = nullptr;

namespace {

constexpr int kBackBufferWidth = 1024;
constexpr int kBackBufferHeight = 768;

}  // namespace

std::int32_t InitHeadlessD3D() {
  g_pD3DDevice = CreateHeadlessGraphicsDevice(kBackBufferWidth, kBackBufferHeight);
  return g_pD3DDevice != nullptr ? kResultOk : kResultFail;
}

void SetRenderStates() {
  if (g_pD3DDevice == nullptr) {
    return;
  }
  // Texel times vertex colour, blended by its alpha over what is already drawn: the vertex alpha
  // is every quad's translucency.
  g_pD3DDevice->SetRenderState(RenderState::AlphaOp, kTexOpModulate);
  g_pD3DDevice->SetRenderState(RenderState::ColorArg1, kTexArgTexture);
  g_pD3DDevice->SetRenderState(RenderState::ColorArg2, kTexArgDiffuse);
  g_pD3DDevice->SetRenderState(RenderState::AlphaBlendEnable, 1);
  g_pD3DDevice->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  g_pD3DDevice->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
}

bool ResetD3D() {
  if (g_pD3DDevice == nullptr) {
    return false;
  }
  // Target textures do not survive a reset, and the device refuses one while any is held.
  ReleaseBoardLayer();
  if (!g_pD3DDevice->Reset()) {
    return false;
  }
  SetRenderStates();
  return true;
}

void ReleaseD3D() {
  // Textures belong to the device's renderer, so they go first.
  ReleaseBoardLayer();
  ReleaseTextures();
  delete g_pD3DDevice;
  g_pD3DDevice = nullptr;
}
