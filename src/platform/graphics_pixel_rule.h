// graphics_pixel_rule.h -- which pixels an upright quad lights and which texel each shows, worked
// out once for every device.
//
// The game's rule is Direct3D's: a pixel is lit when its centre lies inside the quad, left and top
// edges included, and shows the texel under its centre (point sampling). Renderers settle edges
// and texels their own ways (SDL's software renderer truncates corners to whole pixels, OpenGL
// rounds through pixel centres its own way), so a device cuts an upright quad along the pixels
// and texels this rule picks before it draws: a quad at a fractional place (a moving ball, the
// server number after its pop) then lands on the same pixels on every device.
#pragma once

#include "platform/graphics_vertex.h"

// One run of a quad's pixel columns (or rows): `pixels` of them from `pixel`, showing texels from
// `texel`, one each (texels == pixels) or all the same (texels == 1).
struct PixelSpan {
  int pixel;
  int pixels;
  int texel;
  int texels;
};

// An upright quad needs one span per axis unless it is scaled or mirrored; one that would need
// more than this (a mirror image, a stretch far beyond the pop's) is left to the device's own rule.
inline constexpr int kMaxPixelSpans = 2048;

// A quad of one colour whose edges run along the axes with its texture along them: corner a, the
// corner b across from it and the corner d below (or above) it.
struct UprightQuad {
  const ScreenVertex* a;
  const ScreenVertex* b;
  const ScreenVertex* d;
};

// Whether the quad, corners in the game's order or one corner further round, is upright, all its
// coordinates finite and its four colours the same; upright receives its corners.
bool FindUprightQuad(const ScreenVertex (&vertices)[4], UprightQuad& upright);

// Cuts one axis of an upright quad, edges and texture coordinates (in texels, 0 .. textureSize
// spanning the image) as its corners give them, into spans inside 0 .. targetSize. The number
// of spans (0: nothing lit), or -1 when more than kMaxPixelSpans would be needed.
int CutQuadAxis(double edge0, double edge1, double tex0, double tex1, int textureSize,
                int targetSize, PixelSpan* spans);

// How many pieces a device cuts one quad into at the most before it leaves the quad to its own
// rule; a scaled digit of the pop is the most the game needs.
inline constexpr int kMaxQuadPieces = 4096;

// The spans of one quad being cut, kept by the device: too large for the stack on every quad.
struct QuadCutRoom {
  PixelSpan columns[kMaxPixelSpans];
  PixelSpan rows[kMaxPixelSpans];
};

// The texture coordinate of a texel boundary that, multiplied back by the size in single
// precision and truncated (as SDL's software renderer does), lands on that very boundary: the
// first float at or above it. A renderer sampling at pixel centres then samples a piece cut to
// whole corners well inside its texels.
float TexelBoundaryCoordinate(int texel, int textureSize);

// Cuts both axes of the upright quad with corners a, b across and a, d down, drawn from a texture
// of textureWidth x textureHeight onto a target of targetWidth x targetHeight, into room. False
// when it needs more spans or pieces than a device keeps room for.
bool CutUprightQuadSpans(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                         int textureWidth, int textureHeight, int targetWidth, int targetHeight,
                         QuadCutRoom& room, int& columns, int& rows);

// The upright quad cut into pieces with whole-pixel corners, each showing a run of texels one to
// one or one texel stretched, so that every renderer draws them alike: each piece goes to
// piece(const ScreenVertex (&)[4]) in the game's corner order (top left, top right, bottom right,
// bottom left), with a's depth and colour and the coordinates of its texel boundaries. False,
// with no piece passed on, when the quad needs more pieces than there is room for.
template <typename PieceSink>
bool CutUprightQuad(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                    int textureWidth, int textureHeight, int targetWidth, int targetHeight,
                    QuadCutRoom& room, PieceSink&& piece) {
  int columns = 0;
  int rows = 0;
  if (!CutUprightQuadSpans(a, b, d, textureWidth, textureHeight, targetWidth, targetHeight, room,
                           columns, rows)) {
    return false;
  }
  ScreenVertex corners[4] = {a, a, a, a};
  for (int row = 0; row < rows; ++row) {
    const PixelSpan& r = room.rows[row];
    corners[0].y = corners[1].y = static_cast<float>(r.pixel);
    corners[2].y = corners[3].y = static_cast<float>(r.pixel + r.pixels);
    corners[0].v = corners[1].v = TexelBoundaryCoordinate(r.texel, textureHeight);
    corners[2].v = corners[3].v = TexelBoundaryCoordinate(r.texel + r.texels, textureHeight);
    for (int column = 0; column < columns; ++column) {
      const PixelSpan& c = room.columns[column];
      corners[0].x = corners[3].x = static_cast<float>(c.pixel);
      corners[1].x = corners[2].x = static_cast<float>(c.pixel + c.pixels);
      corners[0].u = corners[3].u = TexelBoundaryCoordinate(c.texel, textureWidth);
      corners[1].u = corners[2].u = TexelBoundaryCoordinate(c.texel + c.texels, textureWidth);
      piece(corners);
    }
  }
  return true;
}
