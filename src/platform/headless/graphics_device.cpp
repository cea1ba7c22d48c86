// headless/graphics_device.cpp -- the in-memory drawing device: quads rasterised in software by
// the pixel rule every device keeps, blended with the arithmetic of SDL's software renderer, into
// a picture that tests read back.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics_bmp.h"
#include "platform/graphics_pixel_rule.h"
#include "platform/graphics_setup.h"

namespace {

constexpr int kMaxSide = 16384;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Texel times vertex colour, channel by channel as fractions of 255, truncated.
inline std::uint32_t Modulate(std::uint32_t texel, std::uint32_t vertex) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t product = (texel >> shift & 0xFFu) * (vertex >> shift & 0xFFu) / 255u;
    out |= product << shift;
  }
  return out;
}

// Source over destination by the source's alpha. The integer steps are those of SDL's software
// renderer (the source weighted first, the destination's share added, each truncated), so both
// in-memory devices give the same bytes; fully opaque and fully clear sources are exact either way.
inline std::uint32_t BlendOver(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t alpha = src >> 24;
  if (alpha == 255) return src;
  if (alpha == 0) return dst;
  const std::uint32_t keep = 255 - alpha;
  std::uint32_t out = (alpha + keep * (dst >> 24) / 255u) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t s = (src >> shift & 0xFFu) * alpha / 255u;
    out |= (s + keep * (dst >> shift & 0xFFu) / 255u) << shift;
  }
  return out;
}

class HeadlessGraphicsDevice;

// A loaded picture, or a target texture (which starts transparent black).
class HeadlessTexture final : public Texture {
 public:
  HeadlessTexture(HeadlessGraphicsDevice* device, int width, int height,
                  std::vector<std::uint32_t> argb, bool target)
      : device_(device), width_(width), height_(height), argb_(std::move(argb)), target_(target) {}
  // Must go before its device (ReleaseD3D releases the textures first).
  ~HeadlessTexture() override;
  HeadlessTexture(const HeadlessTexture&) = delete;
  HeadlessTexture& operator=(const HeadlessTexture&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::uint32_t* Pixels() { return argb_.data(); }
  bool IsTarget() const { return target_; }

 private:
  HeadlessGraphicsDevice* device_;
  int width_;
  int height_;
  std::vector<std::uint32_t> argb_;
  bool target_;
};

// Where clears and quads go: the frame or a target texture.
struct Surface {
  std::uint32_t* argb;
  int width;
  int height;
};

// Lights the pixels of one row span x column span grid, handing put each pixel and its texel.
template <typename Put>
void FillSpans(const PixelSpan* columns, int columnCount, const PixelSpan* rows, int rowCount,
               const std::uint32_t* texture, int textureWidth, const Surface& surface, Put put) {
  for (int r = 0; r < rowCount; ++r) {
    const PixelSpan& row = rows[r];
    for (int i = 0; i < row.pixels; ++i) {
      const int texelRow = row.texels == 1 ? row.texel : row.texel + i;
      const std::uint32_t* texels = texture + static_cast<std::size_t>(texelRow) * textureWidth;
      std::uint32_t* out = surface.argb + static_cast<std::size_t>(row.pixel + i) * surface.width;
      for (int c = 0; c < columnCount; ++c) {
        const PixelSpan& column = columns[c];
        std::uint32_t* pixel = out + column.pixel;
        if (column.texels == 1) {
          const std::uint32_t texel = texels[column.texel];
          for (int k = 0; k < column.pixels; ++k) put(pixel[k], texel);
        } else {
          const std::uint32_t* texel = texels + column.texel;
          for (int k = 0; k < column.pixels; ++k) put(pixel[k], texel[k]);
        }
      }
    }
  }
}

// Twice the signed area of (a, b, p): positive when p lies to the right of a -> b on the screen.
double EdgeValue(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Direct3D's tie rule for a pixel centre exactly on an edge of a clockwise triangle: it belongs to
// the triangle when the edge is a top edge (level, running right) or a left edge (running up).
bool OwnsEdge(const ScreenVertex& a, const ScreenVertex& b) {
  return (a.y == b.y && b.x > a.x) || b.y < a.y;
}

std::uint32_t InterpolateColour(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, double l0,
                                double l1, double l2) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double value =
        l0 * (c0 >> shift & 0xFFu) + l1 * (c1 >> shift & 0xFFu) + l2 * (c2 >> shift & 0xFFu);
    out |= static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << shift;
  }
  return out;
}

class HeadlessGraphicsDevice final : public GraphicsDevice {
 public:
  HeadlessGraphicsDevice(int width, int height)
      : width_(width),
        height_(height),
        frame_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u) {}
  HeadlessGraphicsDevice(const HeadlessGraphicsDevice&) = delete;
  HeadlessGraphicsDevice& operator=(const HeadlessGraphicsDevice&) = delete;

  void Clear(std::uint32_t argb) override {
    const Surface surface = Target();
    std::fill_n(surface.argb, static_cast<std::size_t>(surface.width) * surface.height, argb);
  }

  void BeginScene() override {}
  void EndScene() override {}
  // Memory is never taken away: the headless device is never lost.
  PresentResult Present() override { return PresentResult::Ok; }

  void SetTexture(Texture* texture) override { bound_ = static_cast<HeadlessTexture*>(texture); }

  void DrawQuad(const ScreenVertex (&vertices)[4]) override {
    // Nothing to sample: the quad leaves the target as it was.
    if (bound_ == nullptr) return;
    UprightQuad upright;
    if (FindUprightQuad(vertices, upright) && DrawUpright(upright)) return;
    // A slanted quad, or one cut into more spans than there is room for: its two triangles by
    // the same rule, edge by edge.
    DrawTriangle(vertices[0], vertices[1], vertices[2]);
    DrawTriangle(vertices[0], vertices[2], vertices[3]);
  }

  bool Reset() override {
    // As on Direct3D 9 and WebGL, a picture in a target texture does not outlive a reset, and
    // the reset is refused while one is held.
    if (liveTargets_ > 0) return false;
    states_.Reset();
    return true;
  }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    states_.Set(state, value);
  }

  Texture* LoadTexture(const char* path, bool colourKeyMagenta) override {
    BmpPicture picture;
    if (!ReadBmpFile(path, colourKeyMagenta, picture)) return nullptr;
    return new HeadlessTexture(this, picture.width, picture.height, std::move(picture.argb), false);
  }

  bool ReadPixels(int x, int y, int width, int height, std::uint32_t* argb) override {
    const Surface surface = Target();
    if (argb == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x > surface.width - width || y > surface.height - height) {
      return false;
    }
    // The frame has no alpha of its own: it reads back opaque, as a window's pixels do.
    const std::uint32_t alpha = renderTarget_ == nullptr ? kOpaque : 0u;
    for (int row = 0; row < height; ++row) {
      const std::uint32_t* from =
          surface.argb + static_cast<std::size_t>(y + row) * surface.width + x;
      std::uint32_t* to = argb + static_cast<std::size_t>(row) * width;
      for (int column = 0; column < width; ++column) to[column] = from[column] | alpha;
    }
    return true;
  }

  Texture* CreateTargetTexture(int width, int height) override {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, 0u);
    ++liveTargets_;
    return new HeadlessTexture(this, width, height, std::move(argb), true);
  }

  void SetRenderTarget(Texture* target) override {
    auto* texture = static_cast<HeadlessTexture*>(target);
    // Only a target texture can be drawn into; anything else leaves the target as it was.
    if (texture != nullptr && !texture->IsTarget()) return;
    renderTarget_ = texture;
  }

  // A texture going away: nothing is left bound to it, and drawing returns to the frame if it
  // was the target.
  void Forget(const HeadlessTexture* texture) {
    if (bound_ == texture) bound_ = nullptr;
    if (renderTarget_ == texture) renderTarget_ = nullptr;
    if (texture->IsTarget()) --liveTargets_;
  }

 private:
  bool Blending() const { return states_.Blending(); }

  Surface Target() {
    if (renderTarget_ != nullptr) {
      return Surface{renderTarget_->Pixels(), renderTarget_->Width(), renderTarget_->Height()};
    }
    return Surface{frame_.data(), width_, height_};
  }

  // The upright quad with corners a, b across and a, d down, cut by the pixel rule. False when
  // it needs more spans than there is room for (nothing drawn).
  bool DrawUpright(const UprightQuad& quad) {
    const ScreenVertex& a = *quad.a;
    const ScreenVertex& b = *quad.b;
    const ScreenVertex& d = *quad.d;
    const Surface surface = Target();
    const int texWidth = bound_->Width();
    const int texHeight = bound_->Height();
    const int columns =
        CutQuadAxis(a.x, b.x, static_cast<double>(a.u) * texWidth,
                    static_cast<double>(b.u) * texWidth, texWidth, surface.width, columns_);
    const int rows =
        CutQuadAxis(a.y, d.y, static_cast<double>(a.v) * texHeight,
                    static_cast<double>(d.v) * texHeight, texHeight, surface.height, rows_);
    if (columns < 0 || rows < 0) return false;
    const std::uint32_t* texels = bound_->Pixels();
    const std::uint32_t colour = a.color;
    // The game's quads are white, so the texel goes as it is; opaque texels simply replace.
    if (Blending()) {
      if (colour == kWhite) {
        FillSpans(
            columns_, columns, rows_, rows, texels, texWidth, surface,
            [](std::uint32_t& pixel, std::uint32_t texel) { pixel = BlendOver(texel, pixel); });
      } else {
        FillSpans(columns_, columns, rows_, rows, texels, texWidth, surface,
                  [colour](std::uint32_t& pixel, std::uint32_t texel) {
                    pixel = BlendOver(Modulate(texel, colour), pixel);
                  });
      }
    } else if (colour == kWhite) {
      FillSpans(columns_, columns, rows_, rows, texels, texWidth, surface,
                [](std::uint32_t& pixel, std::uint32_t texel) { pixel = texel; });
    } else {
      FillSpans(
          columns_, columns, rows_, rows, texels, texWidth, surface,
          [colour](std::uint32_t& pixel, std::uint32_t texel) { pixel = Modulate(texel, colour); });
    }
    return true;
  }

  // One triangle of a quad: every pixel whose centre it covers (Direct3D's tie rule on its
  // edges), showing the texel under that centre. Either winding is drawn.
  void DrawTriangle(const ScreenVertex& v0, const ScreenVertex& v1In, const ScreenVertex& v2In) {
    const ScreenVertex* v1 = &v1In;
    const ScreenVertex* v2 = &v2In;
    for (const ScreenVertex* v : {&v0, v1, v2}) {
      if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->u) ||
          !std::isfinite(v->v)) {
        return;
      }
    }
    double area = EdgeValue(v0.x, v0.y, v1->x, v1->y, v2->x, v2->y);
    if (area == 0.0) return;
    if (area < 0.0) {
      std::swap(v1, v2);
      area = -area;
    }
    const Surface surface = Target();
    const double left = std::min(
        {static_cast<double>(v0.x), static_cast<double>(v1->x), static_cast<double>(v2->x)});
    const double right = std::max(
        {static_cast<double>(v0.x), static_cast<double>(v1->x), static_cast<double>(v2->x)});
    const double top = std::min(
        {static_cast<double>(v0.y), static_cast<double>(v1->y), static_cast<double>(v2->y)});
    const double bottom = std::max(
        {static_cast<double>(v0.y), static_cast<double>(v1->y), static_cast<double>(v2->y)});
    // Clamped while still double, so that corners far off the target convert safely.
    const int firstX = static_cast<int>(std::max(std::floor(left - 0.5), 0.0));
    const int endX =
        static_cast<int>(std::min(std::ceil(right + 0.5), static_cast<double>(surface.width)));
    const int firstY = static_cast<int>(std::max(std::floor(top - 0.5), 0.0));
    const int endY =
        static_cast<int>(std::min(std::ceil(bottom + 0.5), static_cast<double>(surface.height)));
    const bool owns0 = OwnsEdge(*v1, *v2);
    const bool owns1 = OwnsEdge(*v2, v0);
    const bool owns2 = OwnsEdge(v0, *v1);
    const bool oneColour = v0.color == v1->color && v0.color == v2->color;
    const bool blending = Blending();
    const int texWidth = bound_->Width();
    const int texHeight = bound_->Height();
    const std::uint32_t* texels = bound_->Pixels();
    for (int y = firstY; y < endY; ++y) {
      const double cy = y + 0.5;
      for (int x = firstX; x < endX; ++x) {
        const double cx = x + 0.5;
        const double w0 = EdgeValue(v1->x, v1->y, v2->x, v2->y, cx, cy);
        const double w1 = EdgeValue(v2->x, v2->y, v0.x, v0.y, cx, cy);
        const double w2 = EdgeValue(v0.x, v0.y, v1->x, v1->y, cx, cy);
        if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0 || (w0 == 0.0 && !owns0) || (w1 == 0.0 && !owns1) ||
            (w2 == 0.0 && !owns2)) {
          continue;
        }
        const double l0 = w0 / area;
        const double l1 = w1 / area;
        const double l2 = w2 / area;
        const double u = (l0 * v0.u + l1 * v1->u + l2 * v2->u) * texWidth;
        const double v = (l0 * v0.v + l1 * v1->v + l2 * v2->v) * texHeight;
        const int tu = static_cast<int>(std::clamp(std::floor(u), 0.0, texWidth - 1.0));
        const int tv = static_cast<int>(std::clamp(std::floor(v), 0.0, texHeight - 1.0));
        const std::uint32_t colour =
            oneColour ? v0.color : InterpolateColour(v0.color, v1->color, v2->color, l0, l1, l2);
        const std::uint32_t source =
            Modulate(texels[static_cast<std::size_t>(tv) * texWidth + tu], colour);
        std::uint32_t& pixel = surface.argb[static_cast<std::size_t>(y) * surface.width + x];
        pixel = blending ? BlendOver(source, pixel) : source;
      }
    }
  }

  int width_;
  int height_;
  std::vector<std::uint32_t> frame_;
  HeadlessTexture* bound_ = nullptr;
  HeadlessTexture* renderTarget_ = nullptr;  // null: drawing into the frame
  int liveTargets_ = 0;                      // textures from CreateTargetTexture not yet released
  RenderStates states_;
  // Room for cutting one quad, kept here so that drawing allocates nothing.
  PixelSpan columns_[kMaxPixelSpans];
  PixelSpan rows_[kMaxPixelSpans];
};

HeadlessTexture::~HeadlessTexture() { device_->Forget(this); }

}  // namespace

GraphicsDevice* CreateHeadlessGraphicsDevice(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  return new HeadlessGraphicsDevice(width, height);
}
