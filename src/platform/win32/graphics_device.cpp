// win32/graphics_device.cpp -- quads, clears and textures through Direct3D 9: pre-transformed,
// per-vertex-coloured, textured quads drawn from memory, textures in the managed pool, so a
// reset loses only the board layer's target.
#include "platform/win32/graphics_device.h"

#include <d3d9.h>

#include <cstring>

#include "platform/graphics_bmp.h"
#include "platform/graphics_pixel_rule.h"
#include "platform/win32/host_test_hooks.h"

namespace {

// The vertex the game fills (graphics_vertex.h) is this one: x, y, z, rhw, colour, u, v.
constexpr DWORD kQuadVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(ScreenVertex) == 7 * 4, "the vertex must be the fixed-function layout");

// Direct3D 9 puts a pre-transformed pixel's centre on whole coordinates; the game's rule (every
// device's, platform/graphics_pixel_rule.h) puts it half a pixel in. Every corner goes half a
// pixel up and left, so a pixel's centre falls where the rule looks.
constexpr float kPixelCentreShift = 0.5f;

// Pieces of cut quads sent in one call; a scaled digit of the pop is the most one quad needs.
constexpr int kBatchPieces = 1024;

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

class Direct3DDevice;

class Direct3DTexture final : public Texture {
 public:
  Direct3DTexture(Direct3DDevice* device, IDirect3DTexture9* texture, int width, int height,
                  bool target)
      : device_(device), texture_(texture), width_(width), height_(height), target_(target) {}
  ~Direct3DTexture() override;
  Direct3DTexture(const Direct3DTexture&) = delete;
  Direct3DTexture& operator=(const Direct3DTexture&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  IDirect3DTexture9* Handle() const { return texture_; }
  bool IsTarget() const { return target_; }

 private:
  Direct3DDevice* device_;
  IDirect3DTexture9* texture_;
  int width_;
  int height_;
  bool target_;
};

class Direct3DDevice final : public GraphicsDevice {
 public:
  Direct3DDevice(IDirect3D9* d3d, IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& params)
      : d3d_(d3d), device_(device), params_(params) {
    ApplyFixedStates();
  }
  ~Direct3DDevice() override {
    Release(readback_);
    Release(device_);
    Release(d3d_);
  }

  void Clear(std::uint32_t argb) override {
    if (lost_) return;
    const DWORD what = D3DCLEAR_TARGET | (target_ == nullptr ? D3DCLEAR_ZBUFFER : 0);
    device_->Clear(0, nullptr, what, argb, 1.0f, 0);
  }
  void BeginScene() override {
    if (!lost_) inScene_ = SUCCEEDED(device_->BeginScene());
  }
  void EndScene() override {
    if (inScene_) device_->EndScene();
    inScene_ = false;
  }

  PresentResult Present() override {
    if (!lost_) {
      const HRESULT result = device_->Present(nullptr, nullptr, nullptr, nullptr);
      if (result == D3DERR_DEVICELOST) lost_ = true;
    }
    if (lost_) return PresentResult::DeviceLost;
    NoteFramePresented();
    return PresentResult::Ok;
  }

  void SetTexture(Texture* texture) override {
    auto* ours = static_cast<Direct3DTexture*>(texture);
    bound_ = ours;
    if (!lost_) device_->SetTexture(0, ours != nullptr ? ours->Handle() : nullptr);
  }

  // An upright quad goes as the pieces the pixel rule cuts it into, each with whole-pixel corners
  // and its texels one to one or one texel stretched, so Direct3D's own rounding never decides a
  // pixel; any other quad (the game draws none) goes as it is.
  void DrawQuad(const ScreenVertex (&vertices)[4]) override {
    if (lost_ || bound_ == nullptr) return;  // a quad without its picture draws nothing
    UprightQuad upright;
    if (FindUprightQuad(vertices, upright) && DrawRectangle(*upright.a, *upright.b, *upright.d)) {
      return;
    }
    ScreenVertex shifted[4];
    for (int i = 0; i < 4; ++i) shifted[i] = Shifted(vertices[i]);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, shifted, sizeof(ScreenVertex));
  }

  bool Reset() override {
    if (targetsHeld_ > 0) return false;
    // Still lost while another program holds the display: the next frame asks again.
    const HRESULT level = device_->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) return false;
    Release(readback_);
    target_ = nullptr;
    D3DPRESENT_PARAMETERS params = params_;
    if (FAILED(device_->Reset(&params))) {
      lost_ = true;
      return false;
    }
    lost_ = false;
    bound_ = nullptr;
    ApplyFixedStates();
    return true;
  }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    if (lost_) return;
    switch (state) {
      case RenderState::AlphaOp:
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, value);
        break;
      case RenderState::ColorArg1:
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, value);
        break;
      case RenderState::ColorArg2:
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, value);
        break;
      case RenderState::AlphaBlendEnable:
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, value);
        break;
      case RenderState::DestBlend:
        device_->SetRenderState(D3DRS_DESTBLEND, value);
        break;
      case RenderState::SrcBlend:
        device_->SetRenderState(D3DRS_SRCBLEND, value);
        break;
    }
  }

  Texture* LoadTexture(const char* path, bool colourKeyMagenta) override {
    BmpPicture image;
    if (!ReadBmpFile(path, colourKeyMagenta, image)) return nullptr;
    // Eight bits a channel rather than the sprite sheet's old 5-5-5: the alpha is 1 bit either
    // way, and the colours then match the other hosts' pixel for pixel.
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(image.width),
                                      static_cast<UINT>(image.height), 1, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, &texture, nullptr))) {
      return nullptr;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
      texture->Release();
      return nullptr;
    }
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                  image.argb.data() + static_cast<std::size_t>(y) * image.width,
                  static_cast<std::size_t>(image.width) * 4);
    }
    texture->UnlockRect(0);
    return new Direct3DTexture(this, texture, image.width, image.height, false);
  }

  bool ReadPixels(int x, int y, int width, int height, std::uint32_t* argb) override {
    if (lost_ || argb == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0) return false;
    IDirect3DSurface9* source = nullptr;
    if (FAILED(device_->GetRenderTarget(0, &source))) return false;
    D3DSURFACE_DESC desc;
    bool ok = SUCCEEDED(source->GetDesc(&desc)) && x + width <= static_cast<int>(desc.Width) &&
              y + height <= static_cast<int>(desc.Height) && EnsureReadback(desc) &&
              SUCCEEDED(device_->GetRenderTargetData(source, readback_));
    source->Release();
    if (!ok) return false;
    D3DLOCKED_RECT locked;
    if (FAILED(readback_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    // The back buffer has no alpha of its own: what is shown is opaque.
    const std::uint32_t opaque = desc.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    for (int row = 0; row < height; ++row) {
      const auto* from = reinterpret_cast<const std::uint32_t*>(
                             static_cast<const std::uint8_t*>(locked.pBits) +
                             (y + row) * locked.Pitch) + x;
      for (int column = 0; column < width; ++column) {
        argb[static_cast<std::size_t>(row) * width + column] = from[column] | opaque;
      }
    }
    readback_->UnlockRect();
    return true;
  }

  Texture* CreateTargetTexture(int width, int height) override {
    if (lost_ || width <= 0 || height <= 0) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                      D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &texture, nullptr))) {
      return nullptr;
    }
    auto* ours = new Direct3DTexture(this, texture, width, height, true);
    ++targetsHeld_;
    // A new target starts transparent black.
    Texture* previous = target_;
    SetRenderTarget(ours);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    SetRenderTarget(previous);
    return ours;
  }

  void SetRenderTarget(Texture* target) override {
    if (lost_) return;
    auto* ours = static_cast<Direct3DTexture*>(target);
    IDirect3DSurface9* surface = nullptr;
    if (ours != nullptr) {
      if (FAILED(ours->Handle()->GetSurfaceLevel(0, &surface))) return;
    } else if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
      return;
    }
    if (SUCCEEDED(device_->SetRenderTarget(0, surface))) target_ = ours;
    surface->Release();
  }

  // Called by a texture going away.
  void Forget(Direct3DTexture* texture) {
    if (texture == bound_) {
      bound_ = nullptr;
      if (!lost_) device_->SetTexture(0, nullptr);
    }
    if (texture == target_) SetRenderTarget(nullptr);
    if (texture->IsTarget()) --targetsHeld_;
  }

 private:
  // What the game never changes but every quad relies on, set again after each reset: the vertex
  // layout, no lighting, nearest texels of the one level a texture has.
  void ApplyFixedStates() {
    device_->SetFVF(kQuadVertexFormat);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }

  static ScreenVertex Shifted(const ScreenVertex& vertex) {
    ScreenVertex shifted = vertex;
    shifted.x -= kPixelCentreShift;
    shifted.y -= kPixelCentreShift;
    return shifted;
  }

  bool TargetSize(int& width, int& height) const {
    if (target_ != nullptr) {
      width = target_->Width();
      height = target_->Height();
    } else {
      width = static_cast<int>(params_.BackBufferWidth);
      height = static_cast<int>(params_.BackBufferHeight);
    }
    return true;
  }

  // The upright quad with corners a, b across and a, d down, as pieces two triangles each.
  bool DrawRectangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    int targetWidth = 0;
    int targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    int pieces = 0;
    const bool cut = CutUprightQuad(
        a, b, d, bound_->Width(), bound_->Height(), targetWidth, targetHeight, cut_,
        [this, &pieces](const ScreenVertex(&corners)[4]) {
          // Clockwise on the screen, as the game's quads run, in two triangles.
          ScreenVertex* out = &pieces_[pieces * 6];
          out[0] = Shifted(corners[0]);
          out[1] = Shifted(corners[1]);
          out[2] = Shifted(corners[2]);
          out[3] = out[0];
          out[4] = out[2];
          out[5] = Shifted(corners[3]);
          if (++pieces == kBatchPieces) {
            device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2 * pieces, pieces_,
                                     sizeof(ScreenVertex));
            pieces = 0;
          }
        });
    if (pieces > 0) {
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2 * pieces, pieces_, sizeof(ScreenVertex));
    }
    return cut;
  }

  bool EnsureReadback(const D3DSURFACE_DESC& desc) {
    if (readback_ != nullptr) {
      D3DSURFACE_DESC have;
      if (SUCCEEDED(readback_->GetDesc(&have)) && have.Width == desc.Width &&
          have.Height == desc.Height && have.Format == desc.Format) {
        return true;
      }
      Release(readback_);
    }
    return SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                          D3DPOOL_SYSTEMMEM, &readback_, nullptr));
  }

  IDirect3D9* d3d_;
  IDirect3DDevice9* device_;
  D3DPRESENT_PARAMETERS params_;
  IDirect3DSurface9* readback_ = nullptr;
  Direct3DTexture* bound_ = nullptr;
  Direct3DTexture* target_ = nullptr;
  int targetsHeld_ = 0;
  bool lost_ = false;
  bool inScene_ = false;
  QuadCutRoom cut_;
  ScreenVertex pieces_[kBatchPieces * 6];
};

Direct3DTexture::~Direct3DTexture() {
  device_->Forget(this);
  texture_->Release();
}

}  // namespace

bool Direct3DAvailable() {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (d3d == nullptr) return false;
  d3d->Release();
  return true;
}

GraphicsDevice* CreateDirect3DDevice(HWND hwnd, Direct3DDeviceKind kind, int width, int height) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (d3d == nullptr) return nullptr;
  D3DDISPLAYMODE mode = {};
  d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  D3DPRESENT_PARAMETERS params = {};
  params.BackBufferWidth = static_cast<UINT>(width);
  params.BackBufferHeight = static_cast<UINT>(height);
  params.BackBufferFormat = mode.Format;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D16;
  // The display's retrace paces the frames; the message loop's pacer holds them to 60 where
  // nothing does (a virtual display). A replay for the tests runs unpaced.
  params.PresentationInterval = FramesUnpaced() ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                : D3DPRESENT_INTERVAL_DEFAULT;
  const D3DDEVTYPE type = kind == Direct3DDeviceKind::Reference ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
  const DWORD behaviour = kind == Direct3DDeviceKind::HardwareVertexProcessing
                              ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                              : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, type, hwnd, behaviour, &params, &device))) {
    d3d->Release();
    return nullptr;
  }
  return new Direct3DDevice(d3d, device, params);
}
