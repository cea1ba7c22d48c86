// web/graphics_device.cpp -- quads, clears and textures through WebGL (the GLES2 API), with the
// native device's states and pixel rule.
#include "platform/web/graphics_device.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/graphics_bmp.h"
#include "platform/graphics_pixel_rule.h"
#include "platform/web/page.h"

namespace {

// A full board and its HUD in one draw; a longer run is sent in pieces. Four corners a quad, so
// the indices fit 16 bits, which is all WebGL 1 guarantees.
constexpr int kBatchQuads = 1024;

// Which pixels a quad lights, and which texel each shows, is the game's rule
// (platform/graphics_pixel_rule.h), not WebGL's. So an upright quad is drawn already cut along
// the pixels and texels the rule picks, in pieces with whole-pixel corners that show either a run
// of texels one to one or one texel stretched: WebGL samples those at pixel centres, well inside
// the texels, and lights exactly their pixels, whatever its own rule for edges through pixel
// centres.

// Positions in pixels from the top left, as the game gives them; colour bytes; texture
// coordinates.
struct GlVertex {
  float x;
  float y;
  std::uint8_t rgba[4];
  float u;
  float v;
};

// The fixed-function stage the game uses, as a shader: texel times vertex colour, alpha too (as
// the native device, which always modulates), placed by pixel. On a target texture the rows are
// laid top row first, so that it is sampled the right way up.
constexpr const char* kVertexShader = R"(
attribute vec2 aPosition;
attribute vec4 aColour;
attribute vec2 aTexCoord;
uniform vec2 uScale;
uniform vec2 uOffset;
varying vec4 vColour;
varying vec2 vTexCoord;
void main() {
  gl_Position = vec4(aPosition * uScale + uOffset, 0.0, 1.0);
  vColour = aColour;
  vTexCoord = aTexCoord;
}
)";

constexpr const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
varying vec4 vColour;
varying vec2 vTexCoord;
void main() {
  gl_FragColor = texture2D(uTexture, vTexCoord) * vColour;
}
)";

GLenum BlendFactor(std::uint32_t value) {
  switch (value) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendOne:
    default:
      return GL_ONE;
  }
}

void PutColour(std::uint32_t argb, std::uint8_t (&rgba)[4]) {
  rgba[0] = static_cast<std::uint8_t>(argb >> 16);
  rgba[1] = static_cast<std::uint8_t>(argb >> 8);
  rgba[2] = static_cast<std::uint8_t>(argb);
  rgba[3] = static_cast<std::uint8_t>(argb >> 24);
}

class WebGlDevice;

class WebGlTexture final : public Texture {
 public:
  WebGlTexture(WebGlDevice* device, int width, int height, bool target)
      : device_(device), width_(width), height_(height), target_(target) {}
  ~WebGlTexture() override;
  WebGlTexture(const WebGlTexture&) = delete;
  WebGlTexture& operator=(const WebGlTexture&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool IsTarget() const { return target_; }

  GLuint texture = 0;
  GLuint framebuffer = 0;  // targets only
  // A loaded picture's pixels as uploaded (RGBA), kept to upload again after a lost context.
  std::vector<std::uint8_t> rgba;
  WebGlTexture* next = nullptr;  // the device's list of live textures

 private:
  WebGlDevice* device_;
  int width_;
  int height_;
  bool target_;
};

class WebGlDevice final : public GraphicsDevice {
 public:
  WebGlDevice(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context, int width, int height)
      : context_(context), width_(width), height_(height) {
    FillQuadFanIndices(indices_, kBatchQuads);
  }

  ~WebGlDevice() override {
    ReleaseGlObjects();
    emscripten_webgl_destroy_context(context_);
  }
  WebGlDevice(const WebGlDevice&) = delete;
  WebGlDevice& operator=(const WebGlDevice&) = delete;

  // The program, buffers and fixed states; again after the browser gave a lost context back.
  bool MakeGlObjects() {
    emscripten_webgl_make_context_current(context_);
    program_ = LinkProgram();
    if (program_ == 0) return false;
    glUseProgram(program_);
    positionAt_ = glGetAttribLocation(program_, "aPosition");
    colourAt_ = glGetAttribLocation(program_, "aColour");
    texCoordAt_ = glGetAttribLocation(program_, "aTexCoord");
    scaleAt_ = glGetUniformLocation(program_, "uScale");
    offsetAt_ = glGetUniformLocation(program_, "uOffset");
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof pending_, nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices_, indices_, GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(GlVertex));
    glEnableVertexAttribArray(static_cast<GLuint>(positionAt_));
    glVertexAttribPointer(static_cast<GLuint>(positionAt_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, x)));
    glEnableVertexAttribArray(static_cast<GLuint>(colourAt_));
    glVertexAttribPointer(static_cast<GLuint>(colourAt_), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, rgba)));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordAt_));
    glVertexAttribPointer(static_cast<GLuint>(texCoordAt_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, u)));
    // Every quad lies at depth 0 and the drawing order alone decides what covers what; no
    // dithering, so that a colour is the colour the rule gives.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glActiveTexture(GL_TEXTURE0);
    for (WebGlTexture* t = textures_; t != nullptr; t = t->next) {
      if (!t->IsTarget()) Upload(*t);
    }
    BindTarget(nullptr);
    return true;
  }

  void Clear(std::uint32_t argb) override {
    if (ContextLost()) return;
    Flush();
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f,
                 static_cast<float>(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  void BeginScene() override {}

  void EndScene() override { Flush(); }

  // The browser shows the canvas when the animation frame's callback returns.
  PresentResult Present() override {
    Flush();
    NotePresentedFrame();
    if (ContextLost()) {
      lost_ = true;
      return PresentResult::DeviceLost;
    }
    return PresentResult::Ok;
  }

  void SetTexture(Texture* texture) override { bound_ = static_cast<WebGlTexture*>(texture); }

  void DrawQuad(const ScreenVertex (&vertices)[4]) override {
    if (bound_ == nullptr || lost_) return;
    if (bound_ != pendingTexture_) {
      Flush();
      pendingTexture_ = bound_;
    }
    UprightQuad upright;
    if (!FindUprightQuad(vertices, upright) || !DrawRectangle(*upright.a, *upright.b, *upright.d)) {
      Queue(vertices);  // a slanted quad, drawn by WebGL's own rule
    }
  }

  bool Reset() override {
    // Target textures lose their pictures with the context, so they go before a reset.
    if (liveTargets_ > 0) return false;
    if (emscripten_is_webgl_context_lost(context_)) return false;
    if (lost_) {
      // The context came back empty: everything is made again, the loaded pictures uploaded.
      ForgetGlObjects();
      if (!MakeGlObjects()) return false;
      lost_ = false;
    }
    Flush();
    states_.Reset();
    return true;
  }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    if (!states_.Changes(state, value)) return;
    Flush();
    states_.Set(state, value);
  }

  Texture* LoadTexture(const char* path, bool colourKeyMagenta) override {
    BmpPicture picture;
    if (!ReadBmpFile(path, colourKeyMagenta, picture)) return nullptr;
    auto* texture = new WebGlTexture(this, picture.width, picture.height, false);
    texture->rgba.resize(picture.argb.size() * 4);
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
      std::uint8_t rgba[4];
      PutColour(picture.argb[i], rgba);
      for (int c = 0; c < 4; ++c) texture->rgba[i * 4 + c] = rgba[c];
    }
    Remember(texture);
    if (!ContextLost()) Upload(*texture);
    return texture;
  }

  bool ReadPixels(int x, int y, int width, int height, std::uint32_t* argb) override {
    if (ContextLost()) return false;
    Flush();
    int targetWidth = 0;
    int targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    if (argb == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x > targetWidth - width || y > targetHeight - height) {
      return false;
    }
    readBack_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The frame's rows are stored bottom-up, a target's top row first (see the vertex shader).
    const int glY = renderTarget_ != nullptr ? y : targetHeight - y - height;
    glReadPixels(x, glY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
    for (int row = 0; row < height; ++row) {
      const int from = renderTarget_ != nullptr ? row : height - 1 - row;
      const std::uint8_t* p = readBack_.data() + static_cast<std::size_t>(from) * width * 4;
      std::uint32_t* out = argb + static_cast<std::size_t>(row) * width;
      for (int column = 0; column < width; ++column, p += 4) {
        out[column] = static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
                      static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      }
    }
    return glGetError() == GL_NO_ERROR;
  }

  Texture* CreateTargetTexture(int width, int height) override {
    if (ContextLost() || width <= 0 || height <= 0) return nullptr;
    Flush();
    auto* texture = new WebGlTexture(this, width, height, true);
    glGenTextures(1, &texture->texture);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    SetSampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &texture->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    Remember(texture);
    ++liveTargets_;
    if (!complete) {
      delete texture;
      BindTarget(renderTarget_);
      return nullptr;
    }
    // Fresh video memory holds anything: start from transparent black, as promised.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    BindTarget(renderTarget_);
    return texture;
  }

  void SetRenderTarget(Texture* target) override {
    auto* texture = static_cast<WebGlTexture*>(target);
    if (texture == renderTarget_) return;
    Flush();
    BindTarget(texture);
  }

  // A texture going away: quads already drawn with it reach the target first, nothing is left
  // bound to it, and drawing returns to the frame if it was the target.
  void Forget(WebGlTexture* texture) {
    if (pendingTexture_ == texture) {
      Flush();
      pendingTexture_ = nullptr;
    }
    if (bound_ == texture) bound_ = nullptr;
    if (renderTarget_ == texture) SetRenderTarget(nullptr);
    if (texture->IsTarget()) --liveTargets_;
    for (WebGlTexture** link = &textures_; *link != nullptr; link = &(*link)->next) {
      if (*link == texture) {
        *link = texture->next;
        break;
      }
    }
    if (!ContextLost()) {
      if (texture->framebuffer != 0) glDeleteFramebuffers(1, &texture->framebuffer);
      if (texture->texture != 0) glDeleteTextures(1, &texture->texture);
    }
  }

 private:
  bool ContextLost() {
    if (!lost_ && emscripten_is_webgl_context_lost(context_)) lost_ = true;
    return lost_;
  }

  static GLuint Compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
      char log[512] = "";
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      std::fprintf(stderr, "WebGL shader: %s\n", log);
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  }

  static GLuint LinkProgram() {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(program);
      return 0;
    }
    return program;
  }

  // Nearest texel, no mip levels, and edges clamped (WebGL 1 repeats no picture whose sides are
  // not powers of two; the pixel rule clamps texels to the picture anyway).
  static void SetSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  void Upload(WebGlTexture& texture) {
    glGenTextures(1, &texture.texture);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    SetSampling();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.Width(), texture.Height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texture.rgba.data());
  }

  void Remember(WebGlTexture* texture) {
    texture->next = textures_;
    textures_ = texture;
  }

  // The context is gone with everything in it: the names mean nothing any more.
  void ForgetGlObjects() {
    program_ = 0;
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
    for (WebGlTexture* t = textures_; t != nullptr; t = t->next) {
      t->texture = 0;
      t->framebuffer = 0;
    }
    pendingQuads_ = 0;
  }

  void ReleaseGlObjects() {
    if (ContextLost()) return;
    if (program_ != 0) glDeleteProgram(program_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
  }


  void TargetSize(int& width, int& height) const {
    width = renderTarget_ != nullptr ? renderTarget_->Width() : width_;
    height = renderTarget_ != nullptr ? renderTarget_->Height() : height_;
  }

  // Pixels from the top left to clip space; a target's rows are stored top row first.
  void BindTarget(WebGlTexture* texture) {
    renderTarget_ = texture;
    if (lost_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, texture != nullptr ? texture->framebuffer : 0);
    int width = 0;
    int height = 0;
    TargetSize(width, height);
    glViewport(0, 0, width, height);
    const float flip = texture != nullptr ? 1.0f : -1.0f;
    glUniform2f(scaleAt_, 2.0f / static_cast<float>(width), flip * 2.0f / static_cast<float>(height));
    glUniform2f(offsetAt_, -1.0f, -flip);
  }

  // The upright quad with corners a, b across and a, d down, in the pieces the rule cuts it into.
  // False, with nothing queued, when it would need more pieces than there is room for.
  bool DrawRectangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    int targetWidth = 0;
    int targetHeight = 0;
    TargetSize(targetWidth, targetHeight);
    return CutUprightQuad(a, b, d, bound_->Width(), bound_->Height(), targetWidth, targetHeight,
                          cut_, [this](const ScreenVertex(&piece)[4]) { Queue(piece); });
  }

  void Queue(const ScreenVertex (&vertices)[4]) {
    GlVertex* out = &pending_[pendingQuads_ * 4];
    for (int i = 0; i < 4; ++i) {
      out[i].x = vertices[i].x;
      out[i].y = vertices[i].y;
      PutColour(vertices[i].color, out[i].rgba);
      out[i].u = vertices[i].u;
      out[i].v = vertices[i].v;
    }
    ++pendingQuads_;
    if (pendingQuads_ == kBatchQuads) Flush();
  }

  // The blend states stand for the whole pixel rule, as on the native device: with blending off
  // the source replaces the frame; with it on, the source over the frame by its alpha, and a
  // target's alpha built up as the native device builds it.
  void Flush() {
    if (pendingQuads_ == 0) return;
    if (lost_ || pendingTexture_ == nullptr) {
      pendingQuads_ = 0;
      return;
    }
    if (states_.Blending()) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(BlendFactor(states_.Get(RenderState::SrcBlend)),
                          BlendFactor(states_.Get(RenderState::DestBlend)), GL_ONE,
                          GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
    glBindTexture(GL_TEXTURE_2D, pendingTexture_->texture);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pendingQuads_ * 4 * sizeof(GlVertex)),
                    pending_);
    glDrawElements(GL_TRIANGLES, pendingQuads_ * 6, GL_UNSIGNED_SHORT, nullptr);
    pendingQuads_ = 0;
  }

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
  int width_;
  int height_;
  GLuint program_ = 0;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  GLint positionAt_ = -1;
  GLint colourAt_ = -1;
  GLint texCoordAt_ = -1;
  GLint scaleAt_ = -1;
  GLint offsetAt_ = -1;
  WebGlTexture* textures_ = nullptr;      // every live texture, to upload again after a loss
  WebGlTexture* bound_ = nullptr;
  WebGlTexture* pendingTexture_ = nullptr;  // what the pending quads sample
  WebGlTexture* renderTarget_ = nullptr;    // null: drawing into the frame
  int liveTargets_ = 0;
  bool lost_ = false;
  RenderStates states_;
  int pendingQuads_ = 0;
  GlVertex pending_[kBatchQuads * 4];
  std::uint16_t indices_[kBatchQuads * 6];
  std::vector<std::uint8_t> readBack_;
  QuadCutRoom cut_;
};

WebGlTexture::~WebGlTexture() { device_->Forget(this); }

// The browser gives a lost context back only to a page that says it wants it back.
EM_BOOL WantContextBack(int /*type*/, const void* /*reserved*/, void* /*data*/) { return EM_TRUE; }

}  // namespace

GraphicsDevice* CreateWebGlDevice(const char* canvasSelector) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  // An opaque canvas whose picture is exactly what was drawn, kept after it is shown (the page
  // holds the first frame under its overlay, tests read it back).
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.premultipliedAlpha = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_TRUE;
  attributes.majorVersion = 1;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context(canvasSelector, &attributes);
  if (context <= 0) {
    std::fprintf(stderr, "WebGL: no context for %s (%d)\n", canvasSelector, static_cast<int>(context));
    return nullptr;
  }
  int width = 0;
  int height = 0;
  emscripten_webgl_make_context_current(context);
  emscripten_webgl_get_drawing_buffer_size(context, &width, &height);
  emscripten_set_webglcontextlost_callback(canvasSelector, nullptr, EM_TRUE, WantContextBack);
  auto* device = new WebGlDevice(context, width, height);
  if (!device->MakeGlObjects()) {
    std::fprintf(stderr, "WebGL: the shaders do not build\n");
    delete device;
    return nullptr;
  }
  return device;
}
