// graphics_pixel_rule.h -- which pixels an upright quad lights and which texel each shows, cut
// into pieces that every renderer draws alike.
#pragma once

#include "platform/graphics_vertex.h"

// The game's rule is Direct3D's: a pixel is lit when its centre lies inside the quad, left and
// top edges included, and shows the texel under its centre. Renderers settle edges through pixel
// centres and texel boundaries each their own way (SDL's software renderer truncates corners and
// texel rectangles to whole numbers, OpenGL has its own tie rule), so a quad at a fractional
// place (a moving ball, the server number after its pop) could land a pixel away. An upright quad
// is therefore cut along the pixels and texels the rule picks, in pieces with whole-pixel corners
// that show either a run of texels one to one or one texel stretched: those every renderer draws
// alike. A slanted quad (the game draws none) goes as given.
class QuadPixelCutter {
 public:
  // An upright quad needs one piece unless it is scaled or mirrored; one that would need more
  // than these (a mirror image, a stretch far beyond the pop's) goes as given.
  static constexpr int kMaxSpans = 2048;
  static constexpr int kMaxPieces = 4096;

  // Cuts an upright quad of one colour, its texture along its edges, for a texture and a target
  // of these sizes. False, with no pieces, for any other quad and for one that needs too many
  // pieces: the caller draws it as given. True with no pieces when it lights no pixel.
  bool Cut(const ScreenVertex (&vertices)[4], int textureWidth, int textureHeight,
           int targetWidth, int targetHeight);

  int Pieces() const { return rowCount_ * columnCount_; }
  // Piece index (row by row, left to right) of the last Cut: whole-pixel corners in the game's
  // order, the quad's colour, texture coordinates on texel boundaries.
  void Piece(int index, ScreenVertex (&piece)[4]) const;

 private:
  // A run of a quad's pixel columns (or rows): `pixels` of them from `pixel`, showing texels from
  // `texel`, one each (texels == pixels) or all the same (texels == 1).
  struct Span {
    int pixel;
    int pixels;
    int texel;
    int texels;
  };

  // Cuts one axis, edges and texture coordinates (in texels) as the corners give them, into
  // spans inside 0 .. targetSize. The number of spans, or -1 when more than kMaxSpans.
  static int CutAxis(double edge0, double edge1, double tex0, double tex1, int textureSize,
                     int targetSize, Span* spans);
  bool CutRectangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                    int targetWidth, int targetHeight);

  ScreenVertex corner_{};
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  int rowCount_ = 0;
  int columnCount_ = 0;
  Span rows_[kMaxSpans];
  Span columns_[kMaxSpans];
};
