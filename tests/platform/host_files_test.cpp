// host_files_test.cpp -- what every host's game files must do: UTF-8 names relative to the
// current directory, a missing file told apart from one that cannot be read, the size only of a
// regular file, and a replace that leaves either the old file or the new one.
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The test's own view of a UTF-8 name, whatever the narrow strings of the host mean.
fs::path Utf8(const char* name) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    fs::create_directory(Utf8("Stage"));
    fs::create_directory(Utf8("ケポ"));
    Write("ケポ_ス.ogg", "music");
    Write("Stage/stage1.zq_", "stage one");
    Write("ケポ/ジ.wav", "");
  }

  static void Write(const char* name, const std::string& bytes) {
    std::ofstream out(Utf8(name), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }

  static std::string Read(const char* name) {
    std::ifstream in(Utf8(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScratchWorkingDir scratch_{"host-files"};
};

TEST_F(HostFilesTest, OpensGameFilesByTheirUtf8NamesAndSaysWhyItCannot) {
  const struct {
    const char* name;
    const char* bytes;  // null: cannot be opened
    int error;          // errno then
    std::int64_t size;  // -1: not a regular file
  } cases[] = {
      {"ケポ_ス.ogg", "music", 0, 5},
      {"Stage/stage1.zq_", "stage one", 0, 9},
      {"ケポ/ジ.wav", "", 0, 0},
      {"./ケポ_ス.ogg", "music", 0, 5},
      {"ケポ_ジ.ogg", nullptr, ENOENT, -1},
      {"Stage/stage2.zq_", nullptr, ENOENT, -1},
      {"Nowhere/stage1.zq_", nullptr, ENOENT, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    std::FILE* file = OpenGameFile(c.name);
    if (c.bytes == nullptr) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(errno, c.error);
      if (file != nullptr) std::fclose(file);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadGameFileSize(file), c.size);
    char bytes[32] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), std::strlen(c.bytes));
    EXPECT_STREQ(bytes, c.bytes);
    EXPECT_EQ(std::fclose(file), 0);
  }

  // A folder may open on some hosts, but it has no size: a reader that needs one refuses it.
  if (std::FILE* folder = OpenGameFile("ケポ")) {
    EXPECT_EQ(ReadGameFileSize(folder), -1);
    std::fclose(folder);
  }
}

TEST_F(HostFilesTest, ReplaceLeavesTheNewBytesOrTheOldFileAndNothingElse) {
  Write("設定.INI", "[SETTING]\nUSERID=7\n");
  ASSERT_EQ(::chmod("設定.INI", 0640), 0);
  ASSERT_TRUE(ReplaceGameFile("設定.INI", "[SETTING]\nUSERID=42\n"));
  EXPECT_EQ(Read("設定.INI"), "[SETTING]\nUSERID=42\n");
  struct stat replaced = {};
  ASSERT_EQ(::stat("設定.INI", &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0640u) << "the permissions went with the old file";

  ASSERT_TRUE(ReplaceGameFile("ケポ/新.INI", "new"));
  EXPECT_EQ(Read("ケポ/新.INI"), "new");

  // No folder to write in: nothing is made, and the names around it are untouched.
  EXPECT_FALSE(ReplaceGameFile("Nowhere/設定.INI", "lost"));
  EXPECT_FALSE(fs::exists(Utf8("Nowhere")));
  // A folder in the file's place cannot be replaced; the temporary goes again.
  EXPECT_FALSE(ReplaceGameFile("Stage", "lost"));
  EXPECT_TRUE(fs::is_directory(Utf8("Stage")));

  int entries = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 4) << "Stage, ケポ, ケポ_ス.ogg, 設定.INI and nothing left over";
}

TEST_F(HostFilesTest, CurrentDirectoryComesWholeInUtf8OrNotAtAll) {
  fs::current_path(Utf8("ケポ"));
  const std::u8string wide = fs::current_path().u8string();
  const std::string here(wide.begin(), wide.end());
  ASSERT_TRUE(here.ends_with("/ケポ")) << here;
  char path[4096];
  ASSERT_LT(here.size() + 1, sizeof path);
  ASSERT_TRUE(ReadCurrentDirectory(path, sizeof path));
  EXPECT_EQ(path, here);
  // Its terminating NUL must fit too: one byte short is a failure, never a cut-off path.
  EXPECT_TRUE(ReadCurrentDirectory(path, here.size() + 1));
  EXPECT_FALSE(ReadCurrentDirectory(path, here.size()));
}

}  // namespace
