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
