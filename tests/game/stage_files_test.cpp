// stage_files_test.cpp -- scrambled stage files, their reader and the loader of all fourteen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/stage_files.h"
#include "support/message_capture.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test reads from its own scratch directory, the current directory while it runs, so
// the game's relative stage paths resolve inside it.
class StageFilesTest : public ::testing::Test {
 protected:
  // The scratch directory is a member, so it is already the current directory when this runs and
  // "Stage" is created inside it. The stage buffers are global and outlive each test, so they are
  // zeroed to keep one test's text out of the next.
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    fs::create_directories("Stage");
    std::memset(g_stageText, 0, sizeof g_stageText);
  }

  // The scrambled value depends on the byte's position and on the stage number, so a text must be
  // scrambled from position 0 with the number it will be read with. A byte that comes out as 0xFF
  // would end the text early; it fails the test but is still written.
  static std::vector<std::uint8_t> Scramble(const std::string& text, std::uint8_t stageNo) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes.push_back(ScrambleStageByte(static_cast<std::uint8_t>(text[i]),
                                        static_cast<std::uint32_t>(i), stageNo));
      if (bytes.back() == 0xFF) {
        ADD_FAILURE() << "text byte " << i << " of stage " << int{stageNo}
                      << " scrambles to the end mark";
      }
    }
    return bytes;
  }

  // Binary mode keeps the bytes as given, with no newline translation. An ASSERT here leaves only
  // this helper, so the calling test carries on after a failed write.
  static void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
  }

  static std::string StageName(int n) { return "Stage/stage" + std::to_string(n) + ".zq_"; }

  // Reads up to the first NUL, so the buffer must hold terminated text.
  static std::string Text(const std::uint8_t* buffer) {
    return std::string(reinterpret_cast<const char*>(buffer));
  }

  // Declared before the capture, so the directory is entered first and left last.
  ScratchWorkingDir scratch_{"stage"};
  MessageCapture capture_;
};

// The position of each character matters for stage 14: position 6 holds a '*', since a space there
// would scramble to the end mark.
const std::string kSampleText =
    "*  w  * g                       \r\n"
    "  b  s ***                      \r\n";

TEST_F(StageFilesTest, ScrambleAndDescrambleAreInverseForEveryByteStageAndPosition) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    // The positions include both sides of a byte boundary, 255 and 256, and 65533, the last one a
    // full buffer keeps for text.
    for (std::uint32_t index : {0u, 1u, 255u, 256u, 813u, 65533u}) {
      for (int byte = 0; byte < 256; ++byte) {
        const auto text = static_cast<std::uint8_t>(byte);
        const auto n = static_cast<std::uint8_t>(stage);
        ASSERT_EQ(DescrambleStageByte(ScrambleStageByte(text, index, n), index, n), text);
      }
    }
  }
}

TEST_F(StageFilesTest, ReadsBackTheTextOfItsOwnStage) {
  const struct {
    int stage;
    bool endMark;
  } cases[] = {{1, true}, {1, false}, {7, true}, {14, true}, {14, false}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = Scramble(kSampleText, static_cast<std::uint8_t>(c.stage));
    // A text may end at the mark or simply at the end of the file; both must read back the same.
    if (c.endMark) bytes.push_back(0xFF);
    WriteFile(StageName(c.stage), bytes);
    std::uint8_t* buffer = g_stageText[c.stage - 1];
    // Filling with 'x' first means the NUL must come from the reader, and any write beyond it
    // shows.
    std::memset(buffer, 'x', kStageBufferSize);
    EXPECT_EQ(ReadStageFile(buffer, g_stagePaths[c.stage - 1], static_cast<std::uint8_t>(c.stage)),
              1);
    EXPECT_EQ(Text(buffer), kSampleText) << "stage " << c.stage;
    EXPECT_EQ(buffer[kSampleText.size() + 1], 'x') << "nothing written past the NUL";
  }
  EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(StageFilesTest, EndMarkStopsTheText) {
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"mark first", "", "****"},
      {"bytes after the mark", "*g", "www"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = Scramble(c.before, 3);
    bytes.push_back(0xFF);
    // These bytes go in unscrambled, as the reader must stop at the mark before reaching them.
    for (char ch : c.after) bytes.push_back(static_cast<std::uint8_t>(ch));
    WriteFile(StageName(3), bytes);
    std::memset(g_stageText[2], 'x', kStageBufferSize);
    ASSERT_EQ(ReadStageFile(g_stageText[2], g_stagePaths[2], 3), 1);
    EXPECT_EQ(Text(g_stageText[2]), c.before) << c.what;
  }
}

TEST_F(StageFilesTest, TextByteThatScramblesToTheEndMarkCutsTheText) {
  // Stage 14, position 6: a space there scrambles to 0xFF; a stage writer must refuse it.
  std::vector<std::uint8_t> bytes = Scramble("*  w  ", 14);
  // Appended by hand because Scramble would fail the test on this byte. The 'g' after it must not
  // appear in the text.
  bytes.push_back(ScrambleStageByte(' ', 6, 14));
  ASSERT_EQ(bytes.back(), 0xFF);
  bytes.push_back(ScrambleStageByte('g', 7, 14));
  WriteFile(StageName(14), bytes);
  ASSERT_EQ(ReadStageFile(g_stageText[13], g_stagePaths[13], 14), 1);
  EXPECT_EQ(Text(g_stageText[13]), "*  w  ");
}

TEST_F(StageFilesTest, AnotherStageNumberDoesNotGiveTheTextBack) {
  WriteFile(StageName(2), Scramble(kSampleText, 2));
  // Stage 2's file is opened but read as stage 3. The call still returns 1: success means the file
  // was read, not that its text makes sense.
  ASSERT_EQ(ReadStageFile(g_stageText[2], g_stagePaths[1], 3), 1);
  EXPECT_NE(Text(g_stageText[2]), kSampleText);
}

TEST_F(StageFilesTest, TooLongTextStopsAtTheBufferEnd) {
  std::string text(70000, '*');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions where '*' would scramble to the end mark take a '.' instead, or the text would
    // stop there and never reach the buffer's end.
    if (ScrambleStageByte('*', static_cast<std::uint32_t>(i), 1) == 0xFF) text[i] = '.';
  }
  WriteFile(StageName(1), Scramble(text, 1));
  g_stageText[1][0] = 0x5A;  // first byte of the next stage's buffer
  ASSERT_EQ(ReadStageFile(g_stageText[0], g_stagePaths[0], 1), 1);
  // Positions 0 to 65533 hold text and 65534 holds the NUL; the rest of the 70000 characters are
  // dropped, and the read still counts as a success.
  EXPECT_EQ(Text(g_stageText[0]).size(), 65534u);
  EXPECT_EQ(g_stageText[0][65533], static_cast<std::uint8_t>(text[65533]));
  EXPECT_EQ(g_stageText[0][65534], 0);
  EXPECT_EQ(g_stageText[1][0], 0x5A);
}

TEST_F(StageFilesTest, MissingFileShowsItsPathAndLeavesTheBufferAlone) {
  // Marks the buffer so that clearing it before the failed open would show.
  std::memset(g_stageText[4], 'k', 16);
  EXPECT_EQ(ReadStageFile(g_stageText[4], g_stagePaths[4], 5), 0);
  ASSERT_EQ(capture_.messages().size(), 1u);
  EXPECT_EQ(capture_.messages()[0], "ERROR|Error:Open file [.\\Stage\\stage5.zq_]");
  EXPECT_EQ(g_stageText[4][0], 'k');
  EXPECT_EQ(g_stageText[4][15], 'k');
}

TEST_F(StageFilesTest, OverlongPathIsReportedNotCutShort) {
  const std::string path(5000, 'a');
  EXPECT_EQ(ReadStageFile(g_stageText[0], path.c_str(), 1), 0);
  ASSERT_EQ(capture_.messages().size(), 1u);
  // The message keeps to its 256-byte text.
  EXPECT_EQ(capture_.messages()[0].size(), std::string("ERROR|").size() + 255);
}

TEST_F(StageFilesTest, LoaderReadsEveryStageAndReportsEachMissingOne) {
  for (int n : {1, 2, 10, 14}) {
    // Each text carries its own stage number, so a file loaded into another stage's buffer would
    // show.
    WriteFile(StageName(n), Scramble("g" + std::to_string(n), static_cast<std::uint8_t>(n)));
  }
  std::memset(g_stageText[5], 'k', 4);  // a missing stage keeps its earlier text
  LoadStageFiles();
  EXPECT_EQ(Text(g_stageText[0]), "g1");
  EXPECT_EQ(Text(g_stageText[1]), "g2");
  EXPECT_EQ(Text(g_stageText[9]), "g10");
  EXPECT_EQ(Text(g_stageText[13]), "g14");
  EXPECT_EQ(g_stageText[5][0], 'k');
  // Four of the fourteen files exist, leaving ten messages. They come in stage order, from stage 3
  // to stage 13, so one missing file does not stop the loader.
  ASSERT_EQ(capture_.messages().size(), 10u);
  EXPECT_EQ(capture_.messages().front(), "ERROR|Error:Open file [.\\Stage\\stage3.zq_]");
  EXPECT_EQ(capture_.messages().back(), "ERROR|Error:Open file [.\\Stage\\stage13.zq_]");
}

TEST_F(StageFilesTest, WithEveryFileMissingEveryStageStaysEmpty) {
  LoadStageFiles();
  EXPECT_EQ(capture_.messages().size(), 14u);
  // The buffers are still zero from SetUp, so each stage reads as an empty text.
  for (int n = 0; n < kStageCount; ++n) EXPECT_EQ(g_stageText[n][0], 0) << n;
}

TEST_F(StageFilesTest, PathsAreTheGamesBackslashNames) {
  // Index n holds the path of stage n + 1, and the number has no leading zero.
  EXPECT_STREQ(g_stagePaths[0], ".\\Stage\\stage1.zq_");
  EXPECT_STREQ(g_stagePaths[9], ".\\Stage\\stage10.zq_");
  EXPECT_STREQ(g_stagePaths[13], ".\\Stage\\stage14.zq_");
}

}  // namespace
