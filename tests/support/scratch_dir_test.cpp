// scratch_dir_test.cpp -- the tests' scratch directories: fresh, entered and left, and removed
// with what the test left in them.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks the scratch directories by letting them go out of scope and then looking at the disk and
// the current directory; their paths are copied to outer strings because the objects are gone by
// then.
TEST(ScratchDirTest, EachIsFreshAndGoesWithEverythingInIt) {
  std::string first, second;
  {
    const ScratchDir a("support");
    const ScratchDir b("support");
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_empty(first));
    // Both sides must be canonical: path() has its links resolved, while temp_directory_path() may
    // name a link.
    EXPECT_EQ(fs::path(first).parent_path(), fs::canonical(fs::temp_directory_path()));
    EXPECT_EQ(a.File("x/y.txt"), first + "/x/y.txt");
    fs::create_directories(a.File("deep/er"));
    std::ofstream(a.File("deep/er/file")) << "left behind";
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(ScratchDirTest, WorkingDirIsCurrentWhileItLivesAndThePreviousOneComesBack) {
  const fs::path before = fs::current_path();
  std::string made;
  {
    const ScratchWorkingDir scratch("support");
    ASSERT_TRUE(scratch.Ok());
    made = scratch.path();
    EXPECT_EQ(fs::current_path(), made);
    // A relative name resolves against the current directory, so finding the file through File()
    // shows the process really moved.
    std::ofstream("relative.txt") << "lands in the scratch directory";
    EXPECT_TRUE(fs::exists(scratch.File("relative.txt")));
  }
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
