// settings_file_test.cpp -- the private-profile reader and writer on file text and on disk.
#include "net/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "net/player_settings.h"
#include "net/score_report.h"
#include "net_fixture.h"

namespace {

// Checks the private-profile code in two layers. The table tests hand whole file texts to
// ReadProfileNumber and WriteProfileValue, with no disk involved. The fixture tests go through
// ReadSettings and StorePlayerId, which join that text handling to the settings file and to
// g_userId. Some of them change state of the whole process, such as the current directory, the
// file size limit and a signal's handling, so the order in which they set and restore it matters.
struct ReadCase {
  const char* name;
  const char* text;
  std::uint32_t expected;
};

// A missing section, a missing key and a value without leading digits all read as 0, so the result
// alone cannot tell them from a stored 0. Digits accumulate modulo 2^32: 4294967338 is 4294967296
// + 42 and reads as 42.
TEST(ReadProfileNumber, FollowsThePrivateProfileRules) {
  const ReadCase cases[] = {
      {"empty file", "", 0},
      {"plain", "[SETTING]\nUSERID=42\n", 42},
      {"no newline at the end", "[SETTING]\nUSERID=42", 42},
      {"case of section and key", "[setting]\nuserId=17\n", 17},
      {"blanks around everything", "  [ SETTING ]  \n \t USERID  =  305 \t\n", 305},
      {"crlf lines", "[SETTING]\r\nUSERID=9\r\n", 9},
      {"leading digits only", "[SETTING]\nUSERID=12abc\n", 12},
      {"no digits", "[SETTING]\nUSERID=abc\n", 0},
      {"minus sign is not a digit", "[SETTING]\nUSERID=-5\n", 0},
      {"empty value", "[SETTING]\nUSERID=\n", 0},
      {"key in another section", "[OTHER]\nUSERID=5\n[SETTING]\nNAME=x\n", 0},
      {"key before any section", "USERID=5\n[SETTING]\n", 0},
      {"section missing", "[OTHER]\nUSERID=5\n", 0},
      {"first of two keys", "[SETTING]\nUSERID=1\nUSERID=2\n", 1},
      {"first matching section decides", "[SETTING]\nA=1\n[SETTING]\nUSERID=2\n", 0},
      {"key name must match whole", "[SETTING]\nUSERID2=8\nXUSERID=9\n", 0},
      {"value above 65535 is kept whole here", "[SETTING]\nUSERID=65536\n", 65536},
      {"wraps at 32 bits", "[SETTING]\nUSERID=4294967338\n", 42},
      {"comment line with equals", "[SETTING]\n;USERID=3\nUSERID=4\n", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProfileNumber(c.text, "SETTING", "USERID"), c.expected) << c.name;
  }
}

// Both texts are whole files, so a change to any line other than the key's fails the comparison.
struct WriteCase {
  const char* name;
  const char* before;
  const char* after;
};

// A replaced line is written afresh in the caller's spelling without its old blanks: "  userid = 7
// " becomes "USERID=42". A new key goes after the last non-blank line of its section, ahead of the
// blank line that separates the next one.
TEST(WriteProfileValue, ChangesOnlyTheKeysLine) {
  const WriteCase cases[] = {
      {"new file", "", "[SETTING]\nUSERID=42\n"},
      {"replaces the value", "[SETTING]\nUSERID=7\n", "[SETTING]\nUSERID=42\n"},
      {"replaces a differently cased key, keeps the rest",
       "; player\n[Other]\nUSERID=1\n\n[setting]\nName = Bob\n  userid = 7  \nColour=red\n",
       "; player\n[Other]\nUSERID=1\n\n[setting]\nName = Bob\nUSERID=42\nColour=red\n"},
      {"keeps crlf line ends", "[SETTING]\r\nUSERID=7\r\nX=1\r\n", "[SETTING]\r\nUSERID=42\r\nX=1\r\n"},
      {"adds the key at the end of its section",
       "[SETTING]\nNAME=a\n\n[NEXT]\nB=2\n", "[SETTING]\nNAME=a\nUSERID=42\n\n[NEXT]\nB=2\n"},
      {"adds the key to an empty last section", "[A]\nX=1\n[SETTING]", "[A]\nX=1\n[SETTING]\nUSERID=42\n"},
      {"adds the section", "[A]\nX=1\n", "[A]\nX=1\n[SETTING]\nUSERID=42\n"},
      {"adds the section after an unterminated line", "[A]\nX=1", "[A]\nX=1\n[SETTING]\nUSERID=42\n"},
      {"only the first key of two", "[SETTING]\nUSERID=1\nUSERID=2\n", "[SETTING]\nUSERID=42\nUSERID=2\n"},
  };
  for (const auto& c : cases) {
    std::string written = WriteProfileValue(c.before, "SETTING", "USERID", "42");
    EXPECT_EQ(written, c.after) << c.name;
    // Reading back shows that both sides choose the same line. With two USERID keys the writer
    // changes the first, which is also the one the reader takes.
    EXPECT_EQ(ReadProfileNumber(written, "SETTING", "USERID"), 42u) << c.name;
  }
}

class SettingsFileTest : public NetDirTest {};

// The reader's 32-bit number is cut to 16 bits here: 65578 is 65536 + 42 and gives 42, while 65536
// gives 0.
TEST_F(SettingsFileTest, ReadSettingsKeepsTheLow16Bits) {
  const struct {
    const char* text;
    std::uint16_t expected;
  } cases[] = {
      {"[SETTING]\nUSERID=65535\n", 65535},
      {"[SETTING]\nUSERID=65536\n", 0},
      {"[SETTING]\nUSERID=65578\n", 42},
      {"[SETTING]\nUSERID=x\n", 0},
  };
  for (const auto& c : cases) {
    WriteText(SettingsPath(), c.text);
    // 999 is not among the expected ids, so a read that left the global alone would fail.
    g_userId = 999;
    ReadSettings();
    EXPECT_EQ(g_userId, c.expected) << c.text;
  }
}

// An absent file sets the id to 0, unlike a path that is too long, which leaves the old id in
// place.
TEST_F(SettingsFileTest, MissingFileGivesIdZero) {
  g_userId = 5;
  ReadSettings();
  EXPECT_EQ(g_userId, 0);
}

TEST_F(SettingsFileTest, StoredIdIsUnsignedDecimalAndLeavesNoTemporaryFile) {
  WriteText(SettingsPath(), "[Window]\nX=3\n[SETTING]\nUSERID=12\n");
  ASSERT_EQ(::chmod(SettingsPath().c_str(), 0640), 0);
  // The largest 16-bit id; taken as signed it would be written as -1.
  ASSERT_TRUE(StorePlayerId(65535));
  EXPECT_EQ(ReadText(SettingsPath()), "[Window]\nX=3\n[SETTING]\nUSERID=65535\n");
  struct stat written = {};
  ASSERT_EQ(::stat(SettingsPath().c_str(), &written), 0);
  // The mask drops the file type bits, leaving permissions only.
  EXPECT_EQ(written.st_mode & 07777, 0640u) << "the rewritten file keeps its permissions";
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, UnreadableFileIsNotReplaced) {
  // A directory in the file's place can be neither read nor replaced by a rename.
  std::filesystem::create_directory(SettingsPath());
  // A failed read has to be reported, not taken for an empty file that may be written over.
  EXPECT_FALSE(StorePlayerId(42));
  EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

TEST_F(SettingsFileTest, FailedWriteKeepsTheOldFileWhole) {
  const std::string old = "[SETTING]\nUSERID=12\n";
  WriteText(SettingsPath(), old);
  // The file size limit makes every write fail, even for root.
  struct sigaction ignore = {}, previous = {};
  // Going over the size limit raises SIGXFSZ, which by default ends the process; ignored, the
  // write returns an error instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit = {}, saved = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The new text is 20 bytes, so it cannot be written whole within 4.
  limit.rlim_cur = 4;
  // Only the soft limit drops. An unprivileged process cannot raise a lowered hard limit again, so
  // the restore below would fail.
  limit.rlim_max = saved.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept for later because test output sent to a file would be under the same limit.
  // The limit is lifted before the signal's old handling returns.
  bool stored = StorePlayerId(42);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);

  EXPECT_FALSE(stored);
  EXPECT_EQ(ReadText(SettingsPath()), old);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

// Goes down into nested directories until the current directory is `length` characters long.
void EnterDirectoryOfLength(std::string base, std::size_t length) {
  // At least three characters must be missing, enough for a slash and a name. `base` has to be the
  // current directory, since the levels are made by relative name. A failed ASSERT here returns
  // from this helper only, not from the test that called it.
  ASSERT_LT(base.size() + 2, length);
  while (base.size() < length) {
    std::size_t remaining = length - base.size();  // each level takes '/' and its name
    std::size_t name = remaining - 1;
    // A full level takes 101 characters. With 102 remaining it would leave one, room for a slash
    // but no name, so this level takes 51 and the next the other 51.
    if (name > 100) name = (remaining - 101 == 1) ? 50 : 100;
    std::string component(name, 'd');
    ASSERT_EQ(::mkdir(component.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(component.c_str()), 0);
    base += "/" + component;
  }
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // getcwd gives the path with symbolic links resolved, so a `base` that goes through a link of
  // another length fails here.
  ASSERT_EQ(std::string(cwd).size(), length);
}

TEST_F(SettingsFileTest, DirectoryTooLongForThePathIsLeftAlone) {
  // 502 + "/TOVA.INI" is 511 characters and fits with its terminator; 503 does not.
  const struct {
    std::size_t length;
    bool fits;
  } cases[] = {{502, true}, {503, false}, {505, false}, {700, false}};
  for (const auto& c : cases) {
    // Steps out first, since the current directory may be the deep one the previous case made
    // inside dir_.
    ASSERT_EQ(::chdir("/"), 0);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    EnterDirectoryOfLength(dir_, c.length);
    // The relative name reaches the file even where the full path is too long for the code under
    // test, so the file is there and only the length can stop it.
    WriteText("TOVA.INI", "[SETTING]\nUSERID=77\n");
    g_userId = 5;
    ReadSettings();
    // When the path does not fit, the id stays 5: neither the 77 in the file nor the 0 of a
    // missing one.
    EXPECT_EQ(g_userId, c.fits ? 77 : 5) << c.length;
    EXPECT_EQ(StorePlayerId(42), c.fits) << c.length;
    EXPECT_EQ(ReadText("TOVA.INI"), c.fits ? "[SETTING]\nUSERID=42\n" : "[SETTING]\nUSERID=77\n")
        << c.length;
  }
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

}  // namespace
