// sdl/graphics_device.cpp -- quads, clears and textures through SDL_Renderer (window or surface).
#include "platform/sdl/graphics_device.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/graphics_bmp.h"
#include "platform/graphics_pixel_rule.h"

namespace {

// Two SDL copies of one image: SDL's software renderer keeps the texture alpha of the last draw
// on the image, and every switch between full and partial alpha recalculates (and allocates)
// its blitter. Full-alpha quads (background, ball, board) and translucent ones (afterimages,
// HUD) alternate every frame, so each kind draws from a copy of its own. A target texture (the
// board layer) is one SDL texture serving both.
class SdlGraphicsDevice;

class SdlTexture final : public Texture {
 public:
  SdlTexture(SdlGraphicsDevice* device, SDL_Texture* opaqueUse, SDL_Texture* translucentUse,
             int width, int height)
      : device_(device),
        opaqueUse_(opaqueUse),
        translucentUse_(translucentUse),
        width_(width),
        height_(height) {}
  // Must go before its device (ReleaseD3D releases the textures first).
  ~SdlTexture() override;
  SdlTexture(const SdlTexture&) = delete;
  SdlTexture& operator=(const SdlTexture&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  SDL_Texture* HandleFor(std::uint32_t argb) const {
    return (argb >> 24) == 0xFF ? opaqueUse_ : translucentUse_;
  }
  SDL_Texture* Target() const { return opaqueUse_; }
  // Made by CreateTargetTexture: one SDL texture serving both uses.
  bool IsTarget() const { return opaqueUse_ == translucentUse_; }
  bool Owns(const SDL_Texture* handle) const {
    return handle == opaqueUse_ || handle == translucentUse_;
  }

 private:
  SdlGraphicsDevice* device_;
  SDL_Texture* opaqueUse_;
  SDL_Texture* translucentUse_;
  int width_;
  int height_;
};

// A full board and its HUD in one run; a longer run is sent in pieces.
constexpr int kBatchQuads = 1024;

// Which pixels a quad lights, and which texel each shows, is the game's rule
// (platform/graphics_pixel_rule.h), not SDL's. So an upright quad goes to SDL already cut along
// the pixels and texels the rule picks, in pieces with whole-pixel corners that show either a
// run of texels one to one or one texel stretched: every renderer draws those alike. A slanted
// quad (the game draws none) goes as given, to be drawn by the renderer's own rule.

SDL_Color ToSdlColor(std::uint32_t argb) {
  return SDL_Color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                   static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24)};
}

class SdlGraphicsDevice final : public GraphicsDevice {
 public:
  // Takes the renderer and, for the headless device, the surface it draws on.
  SdlGraphicsDevice(SDL_Renderer* renderer, SDL_Surface* target)
      : renderer_(renderer), target_(target) {
    FillQuadFanIndices(indices_, kBatchQuads);
    // Only a window's renderer is ever reset by SDL; the in-memory one keeps its pictures.
    if (target_ == nullptr) SDL_AddEventWatch(NoteDeviceLoss, this);
  }
  ~SdlGraphicsDevice() override {
    if (target_ == nullptr) SDL_DelEventWatch(NoteDeviceLoss, this);
    SDL_DestroyRenderer(renderer_);
    if (target_ != nullptr) {
      SDL_FreeSurface(target_);
    }
  }
  SdlGraphicsDevice(const SdlGraphicsDevice&) = delete;
  SdlGraphicsDevice& operator=(const SdlGraphicsDevice&) = delete;

  void Clear(std::uint32_t argb) override {
    Flush();
    const SDL_Color c = ToSdlColor(argb);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
  }

  void BeginScene() override {}

  void EndScene() override { Flush(); }

  PresentResult Present() override {
    Flush();
    SDL_RenderPresent(renderer_);
    return lost_.exchange(false) ? PresentResult::DeviceLost : PresentResult::Ok;
  }

  void SetTexture(Texture* texture) override { bound_ = static_cast<SdlTexture*>(texture); }

  void DrawQuad(const ScreenVertex (&vertices)[4]) override {
    // Nothing to sample: the quad leaves the frame as it was.
    if (bound_ == nullptr) {
      return;
    }
    SDL_Texture* handle = bound_->HandleFor(vertices[0].color);
    if (handle != pendingTexture_) {
      Flush();
      pendingTexture_ = handle;
    }
    if (!DrawUprightQuad(vertices)) {
      Queue(vertices);
    }
  }

  bool Reset() override {
    // SDL would keep target textures through a reset, but Direct3D 9 and WebGL lose theirs and
    // refuse the reset while one is still held. This device refuses too, so that every keeper
    // of a picture in a target is proven to let it go first and make it again.
    if (liveTargets_ > 0) {
      return false;
    }
    Flush();
    states_.Reset();
    return true;
  }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    if (!states_.Changes(state, value)) {
      return;
    }
    Flush();
    states_.Set(state, value);
  }

  Texture* LoadTexture(const char* path, bool colourKeyMagenta) override {
    BmpPicture picture;
    if (!ReadBmpFile(path, colourKeyMagenta, picture)) {
      return nullptr;
    }
    const int width = picture.width;
    const int height = picture.height;
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
        picture.argb.data(), width, height, 32, width * static_cast<int>(sizeof(std::uint32_t)),
        SDL_PIXELFORMAT_ARGB8888);
    if (pixels == nullptr) {
      return nullptr;
    }
    SDL_Texture* opaqueUse = CreateNearestTexture(pixels);
    SDL_Texture* translucentUse = CreateNearestTexture(pixels);
    SDL_FreeSurface(pixels);
    if (opaqueUse == nullptr || translucentUse == nullptr) {
      if (opaqueUse != nullptr) {
        SDL_DestroyTexture(opaqueUse);
      }
      if (translucentUse != nullptr) {
        SDL_DestroyTexture(translucentUse);
      }
      return nullptr;
    }
    return new SdlTexture(this, opaqueUse, translucentUse, width, height);
  }

  bool ReadPixels(int x, int y, int width, int height, std::uint32_t* argb) override {
    Flush();
    int targetWidth = 0;
    int targetHeight = 0;
    if (!TargetSize(targetWidth, targetHeight)) {
      return false;
    }
    if (argb == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x > targetWidth - width || y > targetHeight - height) {
      return false;
    }
    const SDL_Rect rect{x, y, width, height};
    return SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ARGB8888, argb,
                                width * static_cast<int>(sizeof(std::uint32_t))) == 0;
  }

  Texture* CreateTargetTexture(int width, int height) override {
    SDL_Texture* handle = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, width, height);
    if (handle == nullptr) {
      return nullptr;
    }
    SDL_SetTextureScaleMode(handle, SDL_ScaleModeNearest);
    auto* texture = new SdlTexture(this, handle, handle, width, height);
    ++liveTargets_;
    // Fresh video memory holds anything: start from transparent black, as promised.
    SdlTexture* previous = renderTarget_;
    SetRenderTarget(texture);
    Clear(0);
    SetRenderTarget(previous);
    return texture;
  }

  void SetRenderTarget(Texture* target) override {
    auto* texture = static_cast<SdlTexture*>(target);
    if (texture == renderTarget_) {
      return;
    }
    Flush();
    SDL_SetRenderTarget(renderer_, texture != nullptr ? texture->Target() : nullptr);
    renderTarget_ = texture;
  }

  // A texture going away: quads already drawn with it reach the target first, nothing is
  // left bound to it, and drawing returns to the frame if it was the target.
  void Forget(const SdlTexture* texture) {
    if (texture->Owns(pendingTexture_)) {
      Flush();
      pendingTexture_ = nullptr;
    }
    if (bound_ == texture) {
      bound_ = nullptr;
    }
    if (renderTarget_ == texture) {
      SetRenderTarget(nullptr);
    }
    if (texture->IsTarget()) {
      --liveTargets_;
    }
  }

  const char* RendererName() const {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr ? info.name : "";
  }

  void SetBatched(bool batched) {
    Flush();
    batched_ = batched;
  }

 private:
  // SDL announces with these events that its renderer lost the pictures of target textures
  // (Direct3D's lost device) or everything; the game hears it from the next Present. (After a
  // device reset SDL's loaded textures are gone too, which only its Direct3D 11 renderer does.)
  static int SDLCALL NoteDeviceLoss(void* self, SDL_Event* event) {
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
      static_cast<SdlGraphicsDevice*>(self)->lost_ = true;
    }
    return 0;
  }

  // The blend mode stands for the whole pixel rule: SDL always multiplies texel by vertex colour
  // and alpha; with blending off the source simply replaces the frame.
  SDL_BlendMode BlendMode() const {
    return states_.Blending() ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
  }

  SDL_Texture* CreateNearestTexture(SDL_Surface* pixels) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, pixels);
    if (texture != nullptr) {
      // One texel per screen pixel at most, and no smoothing between texels.
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
    return texture;
  }

  bool TargetSize(int& width, int& height) const {
    if (renderTarget_ != nullptr) {
      width = renderTarget_->Width();
      height = renderTarget_->Height();
      return true;
    }
    return SDL_GetRendererOutputSize(renderer_, &width, &height) == 0;
  }

  // Adds one quad to the pending run.
  void Queue(const ScreenVertex (&vertices)[4]) {
    SDL_Vertex* out = &pending_[pendingQuads_ * 4];
    for (int i = 0; i < 4; ++i) {
      out[i].position = SDL_FPoint{vertices[i].x, vertices[i].y};
      out[i].color = ToSdlColor(vertices[i].color);
      out[i].tex_coord = SDL_FPoint{vertices[i].u, vertices[i].v};
    }
    ++pendingQuads_;
    if (!batched_ || pendingQuads_ == kBatchQuads) {
      Flush();
    }
  }

  // Queues an upright quad of one colour, its texture along its edges, as the pieces the centre
  // rule gives it. False, with nothing queued, for any other quad.
  bool DrawUprightQuad(const ScreenVertex (&vertices)[4]) {
    UprightQuad upright;
    return FindUprightQuad(vertices, upright) && DrawRectangle(*upright.a, *upright.b, *upright.d);
  }

  // The upright quad with corners a, b across and a, d down.
  bool DrawRectangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    int targetWidth = 0;
    int targetHeight = 0;
    if (!TargetSize(targetWidth, targetHeight)) {
      return false;
    }
    return CutUprightQuad(a, b, d, bound_->Width(), bound_->Height(), targetWidth, targetHeight,
                          cut_, [this](const ScreenVertex(&piece)[4]) { Queue(piece); });
  }

  void Flush() {
    if (pendingQuads_ == 0) {
      return;
    }
    SDL_SetTextureBlendMode(pendingTexture_, BlendMode());
    SDL_RenderGeometry(renderer_, pendingTexture_, pending_, pendingQuads_ * 4, indices_,
                       pendingQuads_ * 6);
    pendingQuads_ = 0;
  }

  SDL_Renderer* renderer_;
  SDL_Surface* target_;
  SdlTexture* bound_ = nullptr;
  SdlTexture* renderTarget_ = nullptr;   // null: drawing into the frame
  int liveTargets_ = 0;  // textures from CreateTargetTexture not yet released
  SDL_Texture* pendingTexture_ = nullptr;  // what the pending quads sample
  RenderStates states_;
  bool batched_ = true;
  std::atomic<bool> lost_{false};  // set by the event watch, on whichever thread pushed the event
  int pendingQuads_ = 0;
  SDL_Vertex pending_[kBatchQuads * 4];
  int indices_[kBatchQuads * 6];
  QuadCutRoom cut_;
};

SdlTexture::~SdlTexture() {
  device_->Forget(this);
  SDL_DestroyTexture(opaqueUse_);
  if (translucentUse_ != opaqueUse_) {
    SDL_DestroyTexture(translucentUse_);
  }
}

}  // namespace

GraphicsDevice* CreateSdlWindowGraphicsDevice(SDL_Window* window, WindowRenderer kind) {
  if (window == nullptr) {
    return nullptr;
  }
  Uint32 flags = SDL_RENDERER_ACCELERATED;
  if (kind == WindowRenderer::AcceleratedVsync) {
    flags |= SDL_RENDERER_PRESENTVSYNC;
  } else if (kind == WindowRenderer::Software) {
    flags = SDL_RENDERER_SOFTWARE;
  }
  const char* namedDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (kind == WindowRenderer::Software ||
      (namedDriver != nullptr && SDL_strcasecmp(namedDriver, "software") == 0)) {
    // The software renderer's pixels go straight to the window. Left to itself, SDL shows them
    // through an accelerated renderer as a texture, which over a CPU rasteriser costs several
    // times the drawing itself. (An SDL_FRAMEBUFFER_ACCELERATION the player set still wins.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // SDL turns batching off when a driver is named through the environment; the quads of one
  // frame are many small draws, so keep it on.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (renderer == nullptr) {
    return nullptr;
  }
  return new SdlGraphicsDevice(renderer, nullptr);
}

GraphicsDevice* CreateSdlMemoryGraphicsDevice(int width, int height) {
  SDL_Surface* target =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
  if (target == nullptr) {
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  if (renderer == nullptr) {
    SDL_FreeSurface(target);
    return nullptr;
  }
  return new SdlGraphicsDevice(renderer, target);
}

void SetQuadBatching(GraphicsDevice* device, bool batched) {
  if (auto* sdlDevice = dynamic_cast<SdlGraphicsDevice*>(device)) {
    sdlDevice->SetBatched(batched);
  }
}

const char* RendererName(GraphicsDevice* device) {
  if (auto* sdlDevice = dynamic_cast<SdlGraphicsDevice*>(device)) {
    return sdlDevice->RendererName();
  }
  return "";
}
