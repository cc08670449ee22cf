// Extraction below a destination on Windows: files take their final names only when finished,
// replacing read-only files and files that a reader holds; names Windows would read as
// something else are refused; paths beyond MAX_PATH work and folder links are not passed.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/extraction_folder.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::platform {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Lists folders as well as files, relative to `folder` and with forward slashes on Windows too.
// Directory iteration has no fixed order, so the names are sorted to be comparable with a literal
// list.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(item.path(), folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the same write and finish sequence over a file held open by a reader, a read-only file, and
// a name whose folders do not exist yet.
TEST(WindowsExtraction, FilesReplaceReadOnlyAndHeldFilesWhenFinished) {
  TempDir scratch;
  const std::string root = scratch.path().string();
  WriteFileBytes(scratch.File("docs/held.txt"), "old held");
  WriteFileBytes(scratch.File("docs/locked.txt"), "old locked");
  ASSERT_TRUE(SetAttributes(scratch.File("docs/locked.txt"), AttributeReadOnly));
  // Stays open until the extraction folder is closed, so that finishing docs/held.txt has to
  // replace a file in use.
  FILE* reader = OpenSharedRead(scratch.File("docs/held.txt"));
  ASSERT_NE(reader, nullptr);

  ExtractionFolder folder;
  ASSERT_TRUE(folder.Open(root));
  PlacedSettings settings;
  settings.hasTime = true;
  settings.time.local = {2001, 6, 15, 14, 30, 20};
  struct Case {
    const char* name;
    const char* before;  // what the final name holds until the file is finished
  } cases[] = {{"docs/held.txt", "old held"},
               {"docs/locked.txt", "old locked"},
               {"new/deep/file.txt", nullptr}};
  for (const Case& c : cases) {
    PlacedFile file;
    ASSERT_EQ(folder.NewFile(c.name, &file), PlaceResult::Ok) << c.name;
    ASSERT_TRUE(file.Write("new ", 4));
    // The content arrives in two writes, so the finished file must hold both in order, such as
    // "new docs/held.txt".
    ASSERT_TRUE(file.Write(c.name, std::strlen(c.name)));
    // All data is written but Finish has not run: the final name must still show the old content,
    // or not exist at all for the new file.
    if (c.before != nullptr)
      EXPECT_EQ(ReadFileBytes(scratch.File(c.name)), c.before);
    else
      EXPECT_FALSE(PathExists(scratch.File(c.name)));
    ASSERT_TRUE(file.Finish(settings)) << c.name << " error " << file.ErrorNumber();
    EXPECT_EQ(ReadFileBytes(scratch.File(c.name)), std::string("new ") + c.name);
    FoundFile info;
    ASSERT_TRUE(GetFileInfo(scratch.File(c.name), &info));
    EXPECT_EQ(info.lastWrite.year, 2001);
    EXPECT_EQ(info.lastWrite.second, 20);
  }
  folder.Close();
  char at[3] = {};
  EXPECT_EQ(ReadAt(reader, 0, at, 3), 3) << "the reader's stream stays usable";
  std::fclose(reader);
  // The whole tree is compared, folders included, so any extra name left by the three replacements
  // fails the test.
  EXPECT_EQ(NamesIn(scratch.path()),
            (std::vector<std::string>{"docs", "docs/held.txt", "docs/locked.txt", "new",
                                      "new/deep", "new/deep/file.txt"}))
      << "no temporary name is left";
}

TEST(WindowsExtraction, NamesThatWindowsReadsAsSomethingElseAreRefused) {
  TempDir scratch;
  ExtractionFolder folder;
  ASSERT_TRUE(folder.Open(scratch.path().string()));
  // A colon introduces a stream name or a drive, Win32 path handling strips trailing dots and
  // spaces, and ".." climbs out of the destination. "dir./x" has the trailing dot in a folder part
  // rather than in the last one.
  for (const char* name : {"a:stream", "c:/x.txt", "trailing.", "trailing ", "dir./x", "../up"}) {
    PlacedFile file;
    EXPECT_EQ(folder.NewFile(name, &file), PlaceResult::Failed) << name;
  }
  PlacedFile discarded;
  ASSERT_EQ(folder.NewFile("gone.txt", &discarded), PlaceResult::Ok);
  ASSERT_TRUE(discarded.Write("x", 1));
  discarded.Discard();
  // Covers both halves of the test: refused names left nothing behind, not even a folder for
  // "dir./x", and the discarded file is gone although data had been written to it.
  EXPECT_TRUE(NamesIn(scratch.path()).empty());
}

// Folders are opened by handle relative to the one before, so a path far beyond MAX_PATH
// below the destination is made and written like any other.
TEST(WindowsExtraction, PathsBeyondMaxPathAreMadeAndWritten) {
  TempDir scratch;
  ExtractionFolder folder;
  ASSERT_TRUE(folder.Open(scratch.path().string()));
  // Each part stays below the 255-character limit for a single name, while the relative path alone
  // has 3 * 120 + 2 + 9 = 371 characters, above the 260 of MAX_PATH.
  const std::string part(120, 'd');
  const std::string relative = part + "/" + part + "/" + part + "/file.txt";
  PlacedFile file;
  ASSERT_EQ(folder.NewFile(relative, &file), PlaceResult::Ok) << folder.ErrorNumber();
  ASSERT_TRUE(file.Write("deep", 4));
  ASSERT_TRUE(file.Finish(PlacedSettings{})) << file.ErrorNumber();
  folder.Close();
  std::wstring path = L"\\\\?\\" + std::filesystem::absolute(scratch.path()).wstring() + L"\\" +
                      std::wstring(part.begin(), part.end()) + L"\\" +
                      std::wstring(part.begin(), part.end()) + L"\\" +
                      std::wstring(part.begin(), part.end()) + L"\\file.txt";
  std::replace(path.begin(), path.end(), L'/', L'\\');
  ASSERT_GT(path.size(), 360u);
  HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE) << GetLastError();
  // Larger than the four bytes expected, so surplus content would show up in the comparison.
  char bytes[8] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(opened, bytes, sizeof bytes, &read, nullptr));
  CloseHandle(opened);
  EXPECT_EQ(std::string(bytes, read), "deep");
}

// A junction or symbolic link below the destination that the extraction did not make is
// never passed: nothing is written where it points.
TEST(WindowsExtraction, AFolderLinkBelowTheDestinationIsNotPassed) {
  TempDir scratch;
  // The link's target sits beside the destination, not below it, yet still inside the scratch
  // folder, so it is cleaned up with the rest.
  const std::filesystem::path outside = scratch.path() / "outside";
  const std::filesystem::path inside = scratch.path() / "dest";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(inside);
  const std::wstring link = (inside / "link").wstring();
  // Creating the link can fail for lack of privilege. INVALID_FILE_ATTRIBUTES has every bit set
  // and would pass the reparse-point test, hence its separate comparison.
  if (CreateSymbolicLinkW(link.c_str(), outside.wstring().c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY |
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0 ||
      (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "this system makes no folder link that reads as a reparse point";
  ExtractionFolder folder;
  ASSERT_TRUE(folder.Open(inside.string()));
  PlacedFile file;
  // The link is an inner part of both paths, so the file and the folder request must each stop at
  // it with ThroughLink rather than a plain failure.
  EXPECT_EQ(folder.NewFile("link/file.txt", &file), PlaceResult::ThroughLink);
  EXPECT_EQ(folder.MakeFolders("link/sub"), PlaceResult::ThroughLink);
  folder.Close();
  // Looks at the target itself, since a result code alone would not show that nothing was created
  // there.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

}  // namespace
}  // namespace kolvane::platform
