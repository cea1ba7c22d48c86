// graphics_device.h -- the drawing device: clear, scene brackets, present, textured quads.
#pragma once

#include <cstdint>

#include "platform/graphics_vertex.h"

// An image loaded for drawing; texture coordinates 0..1 span the whole image.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// The six states every quad of the game is drawn with (set by SetRenderStates).
enum class RenderState {
  AlphaOp,           // texture stage 0: alpha = texel alpha x vertex alpha
  ColorArg1,         // texture stage 0: first colour argument, the texel
  ColorArg2,         // texture stage 0: second colour argument, the vertex colour
  AlphaBlendEnable,  // blending on
  DestBlend,         // destination factor: one minus source alpha
  SrcBlend,          // source factor: source alpha
};

// Values of those states, numbered as the classic fixed-function pipeline numbers them; a device
// starts with (and a Reset returns to) the Default column, SetRenderStates sets the Game column.
inline constexpr std::uint32_t kTexOpSelectArg1 = 2;   // AlphaOp default: texel alpha only
inline constexpr std::uint32_t kTexOpModulate = 4;     // AlphaOp game: texel x vertex
inline constexpr std::uint32_t kTexArgDiffuse = 0;     // ColorArg2 game
inline constexpr std::uint32_t kTexArgCurrent = 1;     // ColorArg2 default (the vertex at stage 0)
inline constexpr std::uint32_t kTexArgTexture = 2;     // ColorArg1 default and game
inline constexpr std::uint32_t kBlendZero = 1;         // DestBlend default
inline constexpr std::uint32_t kBlendOne = 2;          // SrcBlend default
inline constexpr std::uint32_t kBlendSrcAlpha = 5;     // SrcBlend game
inline constexpr std::uint32_t kBlendInvSrcAlpha = 6;  // DestBlend game

// The six states as a device that keeps them itself holds them (Direct3D keeps its own),
// starting from the Default column.
class RenderStates {
 public:
  RenderStates() { Reset(); }
  // Back to the Default column, as after a device's Reset.
  void Reset() {
    for (int i = 0; i < kCount; ++i) values_[i] = kDefaults[i];
  }
  // Whether setting state to value changes anything: false for a state out of range, or one that
  // holds value already.
  bool Changes(RenderState state, std::uint32_t value) const {
    const int index = static_cast<int>(state);
    return index >= 0 && index < kCount && values_[index] != value;
  }
  // A state out of range is ignored.
  void Set(RenderState state, std::uint32_t value) {
    const int index = static_cast<int>(state);
    if (index >= 0 && index < kCount) values_[index] = value;
  }
  std::uint32_t Get(RenderState state) const { return values_[static_cast<int>(state)]; }
  bool Blending() const { return Get(RenderState::AlphaBlendEnable) != 0; }

 private:
  static constexpr int kCount = 6;
  // The Default column in RenderState's order.
  static constexpr std::uint32_t kDefaults[kCount] = {
      kTexOpSelectArg1, kTexArgTexture, kTexArgCurrent, 0, kBlendZero, kBlendOne,
  };
  std::uint32_t values_[kCount];
};

// What Present found. A device may be lost at any moment (Direct3D's when another program takes
// the display, WebGL's when the browser drops the context): a normal event, not an error.
enum class PresentResult {
  Ok,
  // The frame may not have been shown and the pictures of target textures are gone. Until a
  // Reset succeeds the device draws nothing; textures from LoadTexture stay usable after it.
  DeviceLost,
};

// Owned by g_pD3DDevice (render/device.h). Of the per-frame calls only Present's result is
// examined by the game; the others return nothing.
class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  // Frame cycle: clear the whole target to an ARGB colour (depth to 1).
  virtual void Clear(std::uint32_t argb) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  // Frame cycle, last: shows the frame. DeviceLost makes the next frame reset the device.
  virtual PresentResult Present() = 0;
  // Scene drawing: binds the texture for the quads that follow (null: they draw nothing).
  virtual void SetTexture(Texture* texture) = 0;
  // Draws the quad as the fan (0, 1, 2), (0, 2, 3) with the bound texture.
  virtual void DrawQuad(const ScreenVertex (&vertices)[4]) = 0;
  // ResetDevice (app/frame_cycle.h), after a restore or a lost Present: true when the device is
  // usable again, states back to defaults; false while it cannot be reset yet (still lost), and
  // the next frame asks again. False, and nothing changed, while a texture from
  // CreateTargetTexture is still held: as with Direct3D 9's video memory, those are released
  // before the reset and made again after it.
  virtual bool Reset() = 0;
  virtual void SetRenderState(RenderState state, std::uint32_t value) = 0;
  // Loads a BMP; with colourKeyMagenta every pixel of exactly (255, 0, 255) becomes transparent
  // black and every other pixel opaque. Null when the file cannot be read.
  virtual Texture* LoadTexture(const char* path, bool colourKeyMagenta) = 0;
  // Tests and screenshots: copies a rectangle of what has been drawn so far (queued draws
  // included) as ARGB rows of width pixels. False when the rectangle leaves the target.
  virtual bool ReadPixels(int x, int y, int width, int height, std::uint32_t* argb) = 0;

  // Pictures kept from frame to frame (the board layer): a texture that clears and quads can
  // draw into and that is then drawn like any other. It starts transparent black and must be
  // released before the next Reset. Null when the device cannot make one.
  virtual Texture* CreateTargetTexture(int width, int height) = 0;
  // Clears, quads and ReadPixels go into target from now on (a texture from
  // CreateTargetTexture); null: back to the frame.
  virtual void SetRenderTarget(Texture* target) = 0;
};
