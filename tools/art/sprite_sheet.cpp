// sprite_sheet.cpp -- the pixel art of the sprite sheet, drawn shape by shape with dark outlines.
#include "sprite_sheet.h"

#include <cmath>
#include <functional>

#include "sheet_map.h"

namespace {

constexpr Rgb kOutline{20, 16, 28};

using Shade = std::function<bool(double x, double y, Rgb& colour)>;

// Fills the w x h box at (x0, y0) with the shape (coordinates relative to the box centre,
// sampled at pixel centres), then rings it with a one-pixel dark outline.
void DrawShape(Image& img, int x0, int y0, int w, int h, const Shade& shade) {
  std::vector<int> inside(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c{};
      if (shade(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0, c)) {
        inside[static_cast<std::size_t>(y) * w + x] = 1;
        img.at(x0 + x, y0 + y) = c;
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (inside[static_cast<std::size_t>(y) * w + x]) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          edge = nx >= 0 && ny >= 0 && nx < w && ny < h && inside[static_cast<std::size_t>(ny) * w + nx];
        }
      }
      if (edge) img.at(x0 + x, y0 + y) = kOutline;
    }
  }
}

Rgb Mix(Rgb a, Rgb b, double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  auto m = [t](int p, int q) { return static_cast<std::uint8_t>(std::lround(p + (q - p) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Rounded square block with a lit top-left; arrows are carved in by the caller's test.
bool Block(double x, double y, double half, Rgb base, Rgb& c) {
  const double r = 4.0;
  const double ax = std::fabs(x) - (half - r), ay = std::fabs(y) - (half - r);
  const double d = std::hypot(std::max(ax, 0.0), std::max(ay, 0.0));
  if (d > r) return false;
  c = Mix(Mix(base, Rgb{255, 255, 255}, 0.35), Mix(base, Rgb{0, 0, 0}, 0.35), (x + y + 2 * half) / (4 * half));
  return true;
}

// Two-headed arrow along the x axis (flip the coordinates for a vertical one).
bool Arrow(double along, double across) {
  const double a = std::fabs(along), b = std::fabs(across);
  if (a <= 6 && b <= 1.6) return true;          // shaft
  return a > 5 && a <= 11 && b <= 11 - a;       // heads
}

void DrawObjects(Image& img) {
  // Vertical mover: a violet block with an up-down arrow.
  DrawShape(img, 32 + 1, 1, 30, 30, [](double x, double y, Rgb& c) {
    if (!Block(x, y, 14.5, Rgb{120, 70, 200}, c)) return false;
    if (Arrow(y, x)) c = Rgb{250, 240, 255};
    return true;
  });
  // Obstacle: a red spiked mine, the one thing that always means danger.
  DrawShape(img, 64, 0, 32, 32, [](double x, double y, Rgb& c) {
    const double r = std::hypot(x, y), a = std::atan2(y, x);
    const double spike = 10.0 + 5.0 * std::pow(std::fabs(std::cos(4.0 * a)), 6.0);
    if (r > spike) return false;
    c = r < 8.5 ? Mix(Rgb{255, 110, 90}, Rgb{170, 20, 20}, (x + y + 12) / 24) : Rgb{200, 30, 30};
    if (std::hypot(x + 3, y + 3) < 2.5) c = Rgb{255, 220, 210};  // glint
    return true;
  });
  // Special goal: a golden five-pointed star, a shortcut worth the risk.
  DrawShape(img, 96, 0, 32, 32, [](double x, double y, Rgb& c) {
    double px[10], py[10];
    for (int i = 0; i < 10; ++i) {
      const double a = -M_PI / 2 + i * M_PI / 5, r = (i % 2 == 0) ? 14.5 : 6.2;
      px[i] = r * std::cos(a);
      py[i] = r * std::sin(a) + 1.0;
    }
    bool in = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
      if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
    }
    if (!in) return false;
    c = Mix(Rgb{255, 250, 190}, Rgb{230, 150, 10}, std::hypot(x, y) / 13);
    return true;
  });
  // Horizontal mover: an orange block with a left-right arrow.
  DrawShape(img, 128 + 1, 1, 30, 30, [](double x, double y, Rgb& c) {
    if (!Block(x, y, 14.5, Rgb{235, 130, 30}, c)) return false;
    if (Arrow(x, y)) c = Rgb{255, 250, 235};
    return true;
  });
}

// Ball frames: a sky-blue ball whose band turns a step per frame (A, B, C, B reads as a spin).
void DrawBall(Image& img, int frame) {
  const double tilt = frame * 0.55;
  DrawShape(img, 160 + 48 * frame, 0, 48, 32, [tilt](double x, double y, Rgb& c) {
    const double r = std::hypot(x, y);
    if (r > 13.5) return false;
    c = Mix(Rgb{150, 220, 255}, Rgb{30, 110, 200}, (x + y + 14) / 28);
    const double band = x * std::sin(tilt) + y * std::cos(tilt);
    if (std::fabs(band) < 2.6) c = Rgb{250, 250, 250};
    if (std::hypot(x + 5, y + 5) < 2.5) c = Rgb{255, 255, 255};
    return true;
  });
}

// Goal frames: a green ring around a glowing core; the second frame glows brighter.
void DrawGoal(Image& img, int frame) {
  DrawShape(img, 304 + 32 * frame, 0, 32, 32, [frame](double x, double y, Rgb& c) {
    const double r = std::hypot(x, y);
    if (r > 14) return false;
    if (r > 10) {
      c = Mix(Rgb{120, 255, 140}, Rgb{20, 150, 60}, (x + y + 14) / 28);
    } else if (r > 8.5) {
      c = Rgb{10, 80, 40};
    } else {
      c = frame == 0 ? Mix(Rgb{200, 255, 210}, Rgb{40, 190, 90}, r / 8.5)
                     : Mix(Rgb{255, 255, 255}, Rgb{110, 240, 150}, r / 8.5);
    }
    return true;
  });
}

// 5 x 7 glyphs, one string per row, '#' set.
struct Glyph {
  char name;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
};

// Draws a glyph doubled (10 x 14) in the 16 x 16 cell whose top-left is (x0, y0).
void DrawGlyph(Image& img, int x0, int y0, char name, Rgb top, Rgb bottom) {
  const Glyph* glyph = nullptr;
  for (const Glyph& g : kGlyphs) {
    if (g.name == name) glyph = &g;
  }
  if (glyph == nullptr) return;
  DrawShape(img, x0, y0, 16, 16, [glyph, top, bottom](double x, double y, Rgb& c) {
    const int gx = static_cast<int>(std::floor((x + 5) / 2)), gy = static_cast<int>(std::floor((y + 7) / 2));
    if (gx < 0 || gx >= 5 || gy < 0 || gy >= 7 || glyph->rows[gy][gx] != '#') return false;
    c = Mix(top, bottom, gy / 6.0);
    return true;
  });
}

}  // namespace

Image MakeSpriteSheet() {
  Image img(kSheetSize, kSheetSize, kMagenta);
  DrawObjects(img);
  for (int frame = 0; frame < 3; ++frame) DrawBall(img, frame);
  for (int frame = 0; frame < 2; ++frame) DrawGoal(img, frame);
  // Stage time, id and server number in white; the server time in warm yellow.
  const Rgb rows[2][2] = {{{255, 255, 255}, {170, 220, 255}}, {{255, 240, 120}, {255, 170, 40}}};
  for (int row = 0; row < 2; ++row) {
    const int y = (4 + 2 * row) * kSheetUnit;
    for (int d = 0; d < 10; ++d) DrawGlyph(img, 16 * d, y, static_cast<char>('0' + d), rows[row][0], rows[row][1]);
    DrawGlyph(img, 160, y, ':', rows[row][0], rows[row][1]);
  }
  const char* label = "ID:";
  for (int i = 0; i < 3; ++i) DrawGlyph(img, 16 * i, 8 * kSheetUnit, label[i], Rgb{200, 255, 200}, Rgb{90, 220, 120});
  return img;
}
