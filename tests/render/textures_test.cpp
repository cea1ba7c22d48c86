// textures_test.cpp -- loading the two images and the messages when they fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_art.h"
#include "render/device.h"
#include "render/textures.h"
#include "support/message_capture.h"
#include "support/scratch_dir.h"

namespace {

// Runs LoadTextures on image files written to a scratch directory, with one or both deleted first,
// and compares the captured messages and the two global texture pointers with what is expected.
// Each test starts the headless device before loading; TearDown releases it while the scratch
// directory member still exists.
class TexturesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ok()); }
  void TearDown() override { ReleaseD3D(); }
  ScratchWorkingDir scratch_{"render"};
  MessageCapture capture_;
};

struct LoadCase {
  const char* name;
  bool backPresent;
  bool sheetPresent;
  // The whole list must match: with neither image present it holds only the background's error, so
  // a missing sheet goes unreported once the background has failed.
  std::vector<std::string> messages;
  bool backLoaded;
  bool sheetLoaded;
};

TEST_F(TexturesTest, EachMissingImageIsReportedAndWithoutTheBackgroundNothingLoads) {
  const LoadCase cases[] = {
      {"both", true, true, {}, true, true},
      {"no sheet", true, false, {"ERROR|mat.bmp の読み込み失敗"}, true, false},
      {"no background", false, true, {"ERROR|matback.bmp の読み込み失敗"}, false, false},
      {"neither", false, false, {"ERROR|matback.bmp の読み込み失敗"}, false, false},
  };
  ASSERT_EQ(InitHeadlessD3D(), kResultOk);
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since the one before may have deleted either image.
    ASSERT_TRUE(game_art::WriteBoth());
    if (!c.backPresent) {
      std::remove("matback.bmp");
    }
    if (!c.sheetPresent) {
      std::remove("mat.bmp");
    }
    capture_.Clear();
    LoadTextures();
    EXPECT_EQ(capture_.messages(), c.messages);
    EXPECT_EQ(g_pBackTexture != nullptr, c.backLoaded);
    EXPECT_EQ(g_pSpriteTexture != nullptr, c.sheetLoaded);
    if (c.backLoaded) {
      EXPECT_EQ(g_pBackTexture->Width(), 64);
      EXPECT_EQ(g_pBackTexture->Height(), 48);
    }
    ReleaseTextures();
    EXPECT_EQ(g_pBackTexture, nullptr);
    EXPECT_EQ(g_pSpriteTexture, nullptr);
  }
}

TEST_F(TexturesTest, AFailedReloadDropsTheImagesOfThePreviousRun) {
  ASSERT_EQ(InitHeadlessD3D(), kResultOk);
  ASSERT_TRUE(game_art::WriteBoth());
  LoadTextures();
  ASSERT_NE(g_pSpriteTexture, nullptr);
  std::remove("matback.bmp");
  // No ReleaseTextures comes between the loads and mat.bmp is still on disk, so a null sheet
  // pointer shows the failed load dropped the earlier texture.
  LoadTextures();
  EXPECT_EQ(g_pBackTexture, nullptr);
  EXPECT_EQ(g_pSpriteTexture, nullptr);
}

}  // namespace
