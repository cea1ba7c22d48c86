// sprite_sheet_test.cpp -- the built pictures: sizes, format, and pixels exactly where the map says.
#include <gtest/gtest.h>

#include <set>

#include "image.h"
#include "sheet_map.h"
#include "sprite_sheet.h"
#include "tools_test_paths.h"

namespace {

// Checks the built sheet and background bitmaps pixel by pixel. The sheet tests share a fixture
// that loads the built file before each test, and one compares it with a freshly generated sheet.
// The others turn the sheet map into pixel rectangles, then count drawn pixels or compare contents
// inside them. Magenta counts as undrawn there, while the background must not contain it at all.
struct Region {
  std::string name;
  int left, top, right, bottom;  // pixels
};

std::vector<Region> MappedRegions() {
  std::vector<Region> regions;
  for (const SheetCell& c : kSheetPictures) {
    regions.push_back({c.name, c.left * kSheetUnit, c.top * kSheetUnit, c.right * kSheetUnit, c.bottom * kSheetUnit});
  }
  // Digits are not taken from the picture table: both rows add ten cells each, 20 regions in all.
  for (int row : {4, 6}) {
    for (int d = 0; d < 10; ++d) {
      const SheetCell c = DigitCell(d, row);
      regions.push_back({"digit " + std::to_string(d) + " of row " + std::to_string(row), c.left * kSheetUnit,
                         c.top * kSheetUnit, c.right * kSheetUnit, c.bottom * kSheetUnit});
    }
  }
  return regions;
}

int DrawnPixels(const Image& img, const Region& r) {
  int count = 0;
  // Right and bottom are exclusive, so regions that share an edge never count the same pixel
  // twice.
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) count += img.at(x, y) == kMagenta ? 0 : 1;
  }
  return count;
}

std::string Pixels(const Image& img, const Region& r) {
  std::string bytes;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const Rgb& p = img.at(x, y);
      // Three raw bytes per pixel, row by row. Zero bytes are kept because the string carries its
      // own length.
      bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    }
  }
  return bytes;
}

class SpriteSheetTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test examines the 1 by 1
  // placeholder after a failed load.
  void SetUp() override { ASSERT_TRUE(ReadBmp(GamePath("mat.bmp"), sheet_)) << "mat.bmp is not a 24-bit BMP"; }
  Image sheet_{1, 1, kMagenta};
};

TEST_F(SpriteSheetTest, IsTheGeneratorsPictureAt512Square) {
  ASSERT_EQ(sheet_.width, kSheetSize);
  ASSERT_EQ(sheet_.height, kSheetSize);
  EXPECT_TRUE(sheet_.pixels == MakeSpriteSheet().pixels) << "the built mat.bmp is stale";
}

TEST_F(SpriteSheetTest, EveryMappedCellHoldsAPictureAndNothingLiesOutsideThem) {
  const std::vector<Region> regions = MappedRegions();
  for (const Region& r : regions) {
    // For a 32 by 32 region the area is 1024, so 129 to 1023 drawn pixels pass.
    const int area = (r.right - r.left) * (r.bottom - r.top);
    // Enough ink to be seen, and transparent margins so neighbours never bleed together.
    EXPECT_GT(DrawnPixels(sheet_, r), area / 8) << r.name;
    EXPECT_LT(DrawnPixels(sheet_, r), area) << r.name << " has no transparent margin";
  }
  int stray = 0;
  for (int y = 0; y < kSheetSize; ++y) {
    for (int x = 0; x < kSheetSize; ++x) {
      bool mapped = false;
      for (const Region& r : regions) mapped = mapped || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!mapped && !(sheet_.at(x, y) == kMagenta)) ++stray;
    }
  }
  EXPECT_EQ(stray, 0) << "pixels drawn outside the mapped cells";
}

TEST_F(SpriteSheetTest, PicturesAreDistinctSoEveryKindAndDigitCanBeTold) {
  const std::vector<Region> regions = MappedRegions();
  std::set<std::string> seen;
  for (const Region& r : regions) {
    if (r.name.find("separator") != std::string::npos) continue;  // the two rows' colons differ only in colour
    // Insertion reports false when an identical byte string is already in the set.
    EXPECT_TRUE(seen.insert(Pixels(sheet_, r)).second) << r.name << " repeats another picture";
  }
}

TEST(BackgroundTest, Is1024By768WithoutTheTransparentColour) {
  Image back(1, 1, kMagenta);
  ASSERT_TRUE(ReadBmp(GamePath("matback.bmp"), back)) << "matback.bmp is not a 24-bit BMP";
  ASSERT_EQ(back.width, 1024);
  ASSERT_EQ(back.height, 768);
  long long sum = 0;
  for (const Rgb& p : back.pixels) {
    // Fatal, so the first magenta pixel ends the test instead of reporting each one.
    ASSERT_FALSE(p == kMagenta);  // the background has no colour key: magenta would show
    // Adds all three channels, hence the later division by 3 as well as by the pixel count.
    sum += p.r + p.g + p.b;
  }
  // Dark enough for white digits at alpha 150 to stand out.
  EXPECT_LT(sum / static_cast<long long>(back.pixels.size()) / 3, 90);
}

}  // namespace
