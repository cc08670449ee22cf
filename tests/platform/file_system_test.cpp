#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/scratch_folder.h"

namespace kolvane::platform {
namespace {

using testing::ScratchFolder;
using testing::WriteTextFile;
namespace fs = std::filesystem;

std::vector<std::string> Names(const std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  for (const FoundFile& one : found) names.push_back(one.name);
  return names;
}

TEST(FindFilesTest, MatchesMasksSortedAndFollowsLinks) {
  ScratchFolder scratch;
  WriteTextFile(scratch / "b.txt", "12345");
  WriteTextFile(scratch / "a.txt", "");
  WriteTextFile(scratch / "A.TXT", "x");
  WriteTextFile(scratch / ".hidden.txt", "x");
  WriteTextFile(scratch / "ab.dat", "x");
  fs::create_directory(scratch / "sub.txt");
  fs::create_symlink(scratch / "b.txt", scratch / "link.txt");
  fs::create_symlink(scratch / "missing", scratch / "broken.txt");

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
  for (const Case& c : cases) {
    std::vector<FoundFile> found;
    ASSERT_TRUE(FindFiles(scratch.path().string(), c.mask, &found)) << c.mask;
    EXPECT_EQ(Names(found), c.names) << c.mask;
  }

  std::vector<FoundFile> found;
  ASSERT_TRUE(FindFiles(scratch.path().string() + "/", "*.txt", &found));
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].attributes, AttributeArchive | AttributeHidden);
  EXPECT_EQ(found[2].size, 5u);
  EXPECT_EQ(found[3].size, 5u);  // the link reports its target
  EXPECT_TRUE(found[4].isFolder);
  EXPECT_EQ(found[4].attributes, AttributeFolder);

  EXPECT_FALSE(FindFiles(scratch / "absent", "*", &found));
}

TEST(FindFilesTest, EmptyFolderMeansCurrentFolder) {
  ScratchFolder scratch;
  WriteTextFile(scratch / "here.bin", "x");
  std::string before = CurrentFolder();
  ASSERT_TRUE(ChangeFolder(scratch.path().string()));
  std::vector<FoundFile> found;
  bool ok = FindFiles("", "*.bin", &found);
  std::string inside = CurrentFolder();
  ASSERT_TRUE(ChangeFolder(before));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Names(found), std::vector<std::string>{"here.bin"});
  EXPECT_EQ(fs::path(inside), fs::canonical(scratch.path()));
}

TEST(FolderIdentityTest, LinkToAncestorHasAncestorsIdentity) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "a/b");
  fs::create_directory_symlink(scratch / "a", scratch / "a/b/up");
  FolderIdentity a, up, b;
  ASSERT_TRUE(GetFolderIdentity(scratch / "a", &a));
  ASSERT_TRUE(GetFolderIdentity(scratch / "a/b/up", &up));
  ASSERT_TRUE(GetFolderIdentity(scratch / "a/b", &b));
  EXPECT_EQ(a, up);
  EXPECT_FALSE(a == b);
  WriteTextFile(scratch / "file", "");
  EXPECT_FALSE(GetFolderIdentity(scratch / "file", &a));
}

TEST(AttributesTest, ReadOnlyBitMapsToWriteBits) {
  ScratchFolder scratch;
  std::string file = scratch / "f.txt";
  WriteTextFile(file, "x");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
  EXPECT_EQ(GetAttributes(file), AttributeArchive);

  ASSERT_TRUE(SetAttributes(file, AttributeReadOnly | AttributeArchive));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_EQ(GetAttributes(file), AttributeReadOnly | AttributeArchive);

  ASSERT_TRUE(SetAttributes(file, AttributeArchive | AttributeHidden));  // hidden ignored on disk
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(GetAttributes(scratch / "missing"), 0u);
  EXPECT_FALSE(SetAttributes(scratch / "missing", 0));
  EXPECT_EQ(GetAttributes(scratch.path().string()), AttributeFolder);
}

TEST(LastWriteTimeTest, RoundTripsInLocalTime) {
  ScratchFolder scratch;
  std::string file = scratch / "t.txt";
  WriteTextFile(file, "x");
  for (LocalTime time : {LocalTime{2004, 7, 15, 13, 45, 58}, LocalTime{1980, 1, 1, 0, 0, 0},
                         LocalTime{2100, 12, 31, 23, 59, 59}}) {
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
  ASSERT_TRUE(fs::create_directory(scratch / "folder"));
  EXPECT_TRUE(SetLastWriteTime(scratch / "folder", LocalTime{2010, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(SetLastWriteTime(scratch / "missing", LocalTime{}));
}

TEST(FoldersTest, MakeFolderExistsAndOutputFile) {
  ScratchFolder scratch;
  std::string folder = scratch / "new";
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(MakeFolder(folder));
  EXPECT_TRUE(MakeFolder(folder));  // already there
  EXPECT_TRUE(IsFolder(folder));
  EXPECT_FALSE(MakeFolder(scratch / "no/such/parent"));

  FILE* out = CreateOutputFile(folder + "/out.bin");
  ASSERT_NE(out, nullptr);
  fputs("data", out);
  fclose(out);
  FoundFile info;
  ASSERT_TRUE(GetFileInfo(folder + "/out.bin", &info));
  EXPECT_EQ(info.name, "out.bin");
  EXPECT_EQ(info.size, 4u);
  EXPECT_FALSE(info.isFolder);
  EXPECT_FALSE(MakeFolder(folder + "/out.bin"));  // a file is in the way
  EXPECT_FALSE(IsFolder(folder + "/out.bin"));
  EXPECT_EQ(CreateOutputFile(scratch / "no/such/file"), nullptr);
}

TEST(NowTest, IsAPlausibleLocalTime) {
  LocalTime now = Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.second, 59);
}

}  // namespace
}  // namespace kolvane::platform
