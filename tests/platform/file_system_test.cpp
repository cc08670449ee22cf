/*
 * Exercises the file system layer against real files: a test creates a scratch folder through
 * TempDir, puts files, folders and links in it, calls the platform functions and compares what
 * they report with what was written. Searches and single-file queries both fill in FoundFile, so
 * names, sizes, attributes and times are read back through the same type. Setters are checked by a
 * round trip, either through the matching getter or through std::filesystem. The current folder is
 * state shared by the whole process, so the test that changes it must restore it before any fatal
 * check.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"

namespace kolvane::platform {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// Keeps order and duplicates, so comparing the result with a list checks the sorting as well as
// the matches.
std::vector<std::string> Names(const std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  for (const FoundFile& one : found) names.push_back(one.name);
  return names;
}

// Names that differ only in case need a file system that tells them apart: A.TXT and a.txt are
// separate files here, and "*.txt" must not find A.TXT. broken.txt fits that mask too, but its
// target doesn't exist, so it is left out of the results.
TEST(FindFilesTest, MatchesMasksSortedAndFollowsLinks) {
  TempDir scratch;
  WriteFileBytes(scratch.File("b.txt"), "12345");
  WriteFileBytes(scratch.File("a.txt"), "");
  WriteFileBytes(scratch.File("A.TXT"), "x");
  WriteFileBytes(scratch.File(".hidden.txt"), "x");
  WriteFileBytes(scratch.File("ab.dat"), "x");
  fs::create_directory(scratch.File("sub.txt"));
  fs::create_symlink(scratch.File("b.txt"), scratch.File("link.txt"));
  fs::create_symlink(scratch.File("missing"), scratch.File("broken.txt"));

  // A star may match nothing: in "*b*.d?t" the first takes "a" of ab.dat, the second takes none
  // and the question mark takes "a". A question mark takes exactly one character, so "?.txt"
  // passes over link.txt.
  struct Case {
    std::string mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.txt", {".hidden.txt", "a.txt", "b.txt", "link.txt", "sub.txt"}},
      {"?.txt", {"a.txt", "b.txt"}},
      {"A.*", {"A.TXT"}},
      {"a*", {"a.txt", "ab.dat"}},
      {"*b*.d?t", {"ab.dat"}},
      {"b.txt", {"b.txt"}},
      {"nothing*", {}},
      {"nothing", {}},
  };
  // A mask that matches nothing still returns true with an empty list; false is kept for a folder
  // that can't be searched, as with "absent" below.
  for (const Case& c : cases) {
    std::vector<FoundFile> found;
    ASSERT_TRUE(FindFiles(scratch.path().string(), c.mask, &found)) << c.mask;
    EXPECT_EQ(Names(found), c.names) << c.mask;
  }

  std::vector<FoundFile> found;
  ASSERT_TRUE(FindFiles(scratch.path().string() + "/", "*.txt", &found));
  // Fatal, because the fixed indexes below would run past a shorter list. In sorted order 0 is
  // .hidden.txt, 2 is b.txt, 3 is link.txt and 4 is sub.txt.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].attributes, AttributeArchive | AttributeHidden);
  EXPECT_EQ(found[2].size, 5u);
  EXPECT_EQ(found[3].size, 5u);  // the link reports its target
  EXPECT_TRUE(found[4].isFolder);
  EXPECT_EQ(found[4].attributes, AttributeFolder);

  EXPECT_FALSE(FindFiles(scratch.File("absent"), "*", &found));
}

TEST(FindFilesTest, EmptyFolderMeansCurrentFolder) {
  TempDir scratch;
  WriteFileBytes(scratch.File("here.bin"), "x");
  std::string before = CurrentFolder();
  ASSERT_TRUE(ChangeFolder(scratch.path().string()));
  std::vector<FoundFile> found;
  // Stored rather than asserted: a fatal failure here would leave the test before the old folder
  // is restored, and later tests would start in a deleted scratch folder.
  bool ok = FindFiles("", "*.bin", &found);
  std::string inside = CurrentFolder();
  ASSERT_TRUE(ChangeFolder(before));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Names(found), std::vector<std::string>{"here.bin"});
  // Canonical, since the scratch path may itself pass through a link, which the reported current
  // folder has resolved.
  EXPECT_EQ(fs::path(inside), fs::canonical(scratch.path()));
}

TEST(FolderIdentityTest, LinkToAncestorHasAncestorsIdentity) {
  TempDir scratch;
  fs::create_directories(scratch.File("a/b"));
  // Makes a loop: a/b/up leads back to a, so a/b/up/b/up and so on never ends. The paths differ at
  // each turn; only the identity shows that the folder is the same.
  fs::create_directory_symlink(scratch.File("a"), scratch.File("a/b/up"));
  FolderIdentity a, up, b;
  ASSERT_TRUE(GetFolderIdentity(scratch.File("a"), &a));
  ASSERT_TRUE(GetFolderIdentity(scratch.File("a/b/up"), &up));
  ASSERT_TRUE(GetFolderIdentity(scratch.File("a/b"), &b));
  EXPECT_EQ(a, up);
  EXPECT_FALSE(a == b);
  WriteFileBytes(scratch.File("file"), "");
  EXPECT_FALSE(GetFolderIdentity(scratch.File("file"), &a));
}

TEST(AttributesTest, ReadOnlyBitMapsToWriteBits) {
  TempDir scratch;
  std::string file = scratch.File("f.txt");
  WriteFileBytes(file, "x");
  // Mode 0620. The group's write bit is there to show that setting read-only clears more than the
  // owner's bit, giving 0400.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
  EXPECT_EQ(GetAttributes(file), AttributeArchive);

  ASSERT_TRUE(SetAttributes(file, AttributeReadOnly | AttributeArchive));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_EQ(GetAttributes(file), AttributeReadOnly | AttributeArchive);

  // Clearing read-only gives write permission back to the owner alone: 0400 becomes 0600, not the
  // 0620 the file began with.
  ASSERT_TRUE(SetAttributes(file, AttributeArchive | AttributeHidden));  // hidden ignored on disk
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Zero can stand for a missing file because a plain existing one reports at least
  // AttributeArchive.
  EXPECT_EQ(GetAttributes(scratch.File("missing")), 0u);
  EXPECT_FALSE(SetAttributes(scratch.File("missing"), 0));
  EXPECT_EQ(GetAttributes(scratch.path().string()), AttributeFolder);

  // A read-only folder (as Windows tools store some) must still take the files extracted
  // into it.
  const std::string folder = scratch.File("docs");
  fs::create_directory(folder);
  ASSERT_TRUE(SetAttributes(folder, AttributeReadOnly | AttributeFolder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST(LastWriteTimeTest, RoundTripsInLocalTime) {
  TempDir scratch;
  std::string file = scratch.File("t.txt");
  WriteFileBytes(file, "x");
  // A summer date, where daylight saving may apply, the first day a DOS date can hold, and a date
  // beyond the 2038 limit of a signed 32-bit time. The odd second 59 would be lost if times were
  // rounded to two seconds.
  for (CalendarTime time : {CalendarTime{2004, 7, 15, 13, 45, 58}, CalendarTime{1980, 1, 1},
                            CalendarTime{2100, 12, 31, 23, 59, 59}}) {
    ASSERT_TRUE(SetLastWriteTime(file, time));
    FoundFile info;
    ASSERT_TRUE(GetFileInfo(file, &info));
    EXPECT_EQ(info.lastWrite.year, time.year);
    EXPECT_EQ(info.lastWrite.month, time.month);
    EXPECT_EQ(info.lastWrite.day, time.day);
    EXPECT_EQ(info.lastWrite.hour, time.hour);
    EXPECT_EQ(info.lastWrite.minute, time.minute);
    EXPECT_EQ(info.lastWrite.second, time.second);
  }
  ASSERT_TRUE(fs::create_directory(scratch.File("folder")));
  EXPECT_TRUE(SetLastWriteTime(scratch.File("folder"), CalendarTime{2010, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(SetLastWriteTime(scratch.File("missing"), CalendarTime{}));
}

TEST(FoldersTest, MakeFolderExistsAndOutputFile) {
  TempDir scratch;
  std::string folder = scratch.File("new");
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(MakeFolder(folder));
  EXPECT_TRUE(MakeFolder(folder));  // already there
  EXPECT_TRUE(IsFolder(folder));
  // Only the last folder of a path is made; missing parents are a failure.
  EXPECT_FALSE(MakeFolder(scratch.File("no/such/parent")));

  FILE* out = CreateOutputFile(folder + "/out.bin");
  ASSERT_NE(out, nullptr);
  fputs("data", out);
  // Closing flushes the stream; until then the four bytes may sit in its buffer and the size would
  // read as 0.
  fclose(out);
  FoundFile info;
  ASSERT_TRUE(GetFileInfo(folder + "/out.bin", &info));
  EXPECT_EQ(info.name, "out.bin");
  EXPECT_EQ(info.size, 4u);
  EXPECT_FALSE(info.isFolder);
  EXPECT_FALSE(MakeFolder(folder + "/out.bin"));  // a file is in the way
  EXPECT_FALSE(IsFolder(folder + "/out.bin"));
  EXPECT_EQ(CreateOutputFile(scratch.File("no/such/file")), nullptr);
}

// Needs a machine whose clock is set to 2020 or later.
TEST(NowTest, IsAPlausibleLocalTime) {
  CalendarTime now = Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.second, 59);
}

}  // namespace
}  // namespace kolvane::platform
