// Scratch files: the command line's copy of standard input and its archive on the way to
// standard output, private to the user and removed however the command ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "support/test_files.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace kolvane::platform {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
bool IsEmptyFolder(const fs::path& folder) { return fs::is_empty(folder); }

// A named scratch file sits alone in a new folder of mode 0700; discarding it removes both,
// and so does the removal a signal handler makes.
TEST(ScratchFileTest, ANamedOneLivesInAPrivateFolderOfItsOwn) {
  testing::TempDir temporary;
  for (bool bySignalHandler : {false, true}) {
    SCOPED_TRACE(bySignalHandler);
    ScratchFile scratch = CreateScratchFile(temporary.path().string(), false);
    ASSERT_NE(scratch.stream, nullptr);
    EXPECT_FALSE(scratch.nameless);
    EXPECT_EQ(fs::path(scratch.path).parent_path(), fs::path(scratch.folder));
    EXPECT_EQ(fs::path(scratch.folder).parent_path(), temporary.path());
    struct stat info {};
    ASSERT_EQ(stat(scratch.folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(scratch.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // What a rewrite of the file left beside it goes with the folder.
    std::fclose(std::fopen((scratch.folder + "/.scratch.zip.kolvane-lock").c_str(), "w"));
    if (bySignalHandler) {
      std::fclose(scratch.stream);
      scratch.stream = nullptr;
      std::remove((scratch.folder + "/.scratch.zip.kolvane-lock").c_str());
      RemoveScratchFilesNow();
    } else {
      DiscardScratch(scratch);
    }
    EXPECT_TRUE(IsEmptyFolder(temporary.path()));
    DiscardScratch(scratch);  // a second time does nothing
  }
}

// A nameless one leaves no name in the temporary folder at all, yet opens by its path while
// it lives; where the file system cannot make one, a named one takes its place.
TEST(ScratchFileTest, ANamelessOneHasNoNameYetOpensByItsPath) {
  testing::TempDir temporary;
  ScratchFile scratch = CreateScratchFile(temporary.path().string(), true);
  ASSERT_NE(scratch.stream, nullptr);
  ASSERT_GE(std::fputs("kept", scratch.stream), 0);
  ASSERT_EQ(std::fflush(scratch.stream), 0);
  if (!scratch.nameless) {
    DiscardScratch(scratch);
    GTEST_SKIP() << "this file system makes no nameless files";
  }
  EXPECT_TRUE(IsEmptyFolder(temporary.path()));
  FILE* again = OpenRead(scratch.path);
  ASSERT_NE(again, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, again), 4u);
  EXPECT_STREQ(text, "kept");
  std::fclose(again);
  DiscardScratch(scratch);
  EXPECT_TRUE(IsEmptyFolder(temporary.path()));
}
#endif

}  // namespace
}  // namespace kolvane::platform
