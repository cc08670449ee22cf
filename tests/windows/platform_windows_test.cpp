// The Win32 side of the platform seam, run under Windows (or Wine): the sharing rule, the
// attribute word, last-write times, the ANSI code page and the atomic replacement of a file
// that a reader holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::platform {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Follows one file through two readers, a refused writer, and then a writer that in turn keeps
// readers out.
TEST(WindowsStreams, ReadersShareAndKeepWritersOut) {
  TempDir scratch;
  const std::string path = scratch.File("archive.zip");
  WriteFileBytes(path, "old content");
  FILE* first = OpenSharedRead(path);
  FILE* second = OpenSharedRead(path);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(second, nullptr) << "two readers may hold one file";
  EXPECT_EQ(OpenExclusiveWrite(path), nullptr) << "no writer while a reader holds it";
  EXPECT_EQ(ReadFileBytes(path), "old content") << "a refused writer truncates nothing";
  // Both readers have to be closed before the next exclusive open can succeed.
  std::fclose(first);
  if (second) std::fclose(second);
  FILE* writer = OpenExclusiveWrite(path);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(OpenSharedRead(path), nullptr) << "no reader while the writer holds it";
  std::fclose(writer);
  // Nothing was written through the writer, so the empty file shows that a successful exclusive
  // open truncates.
  EXPECT_EQ(ReadFileBytes(path), "");
}

// Uses two kinds of stream, one from OpenSharedRead and one from OpenRead, because both must
// survive the replacement.
TEST(WindowsStreams, ReplacingAFileThatReadersHoldKeepsTheirStreamsUsable) {
  TempDir scratch;
  const std::string path = scratch.File("archive.zip");
  WriteFileBytes(path, "old content");
  FILE* reader = OpenSharedRead(path);
  FILE* plain = OpenRead(path);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(plain, nullptr);
  char first[4] = {};
  // Moves the plain stream to offset 3, so that the test can later see whether its position was
  // kept.
  ASSERT_EQ(std::fread(first, 1, 3, plain), 3u);

  TempFile temp = CreateTempSibling(path);
  ASSERT_NE(temp.stream, nullptr);
  ASSERT_TRUE(WriteStream(temp.stream, "new content", 11));
  ASSERT_TRUE(ReplaceWithTemp(temp, path));
  EXPECT_EQ(ReadFileBytes(path), "new content");
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(item.path().filename().string(), "archive.zip") << "no temporary file is left";
    ++files;
  }
  EXPECT_EQ(files, 1);

  // Both streams now read the file that the path names, from where they stood.
  char rest[9] = {};
  // From offset 3 both the old and the new text read " content", eight bytes, so this checks the
  // position; the ReadAt at offset 0 below tells the new file from the old.
  EXPECT_EQ(std::fread(rest, 1, 8, plain), 8u);
  EXPECT_STREQ(rest, " content");
  char at[3] = {};
  EXPECT_EQ(ReadAt(reader, 0, at, 3), 3);
  EXPECT_EQ(std::string(at, 3), "new");
  // The shared reader is still open, so a writer must be refused just as it was before the
  // replacement.
  EXPECT_EQ(OpenExclusiveWrite(path), nullptr) << "the reader's lock was taken again";
  std::fclose(reader);
  std::fclose(plain);
}

TEST(WindowsStreams, ReadAtLeavesTheStreamPositionAlone) {
  TempDir scratch;
  const std::string path = scratch.File("data.bin");
  WriteFileBytes(path, "0123456789");
  FILE* stream = OpenRead(path);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fgetc(stream), '0');
  char tail[3] = {};
  // The file has 10 bytes, so a request for 5 at offset 7 gets the 3 that remain.
  EXPECT_EQ(ReadAt(stream, 7, tail, 5), 3) << "short at the end of the file";
  EXPECT_EQ(std::string(tail, 3), "789");
  // One character was read before ReadAt, so the next one must be '1'; a moved position would give
  // another digit or the end of the file.
  EXPECT_EQ(std::fgetc(stream), '1');
  uint64_t size = 0;
  EXPECT_TRUE(StreamSize(stream, &size));
  EXPECT_EQ(size, 10u);
  std::fclose(stream);
}

TEST(WindowsFiles, AttributeWordsRoundTrip) {
  TempDir scratch;
  const std::string path = scratch.File("file.txt");
  WriteFileBytes(path, "x");
  const uint32_t words[] = {0x01, 0x02, 0x04, 0x20, 0x01 | 0x02 | 0x04 | 0x20};
  for (uint32_t word : words) {
    // The masks below compare the three lowest bits, so 0x20 is set but not checked, and bit 0x10
    // must stay clear for a file.
    ASSERT_TRUE(SetAttributes(path, word)) << word;
    // Wine reports ARCHIVE for every file; the other bits are kept as set.
    EXPECT_EQ(GetAttributes(path) & 0x07u, word & 0x07u) << word;
    EXPECT_EQ(GetAttributes(path) & 0x10u, 0u) << word;
  }
  // The loop's last word left the three low bits set, so reading them as 0 afterwards shows that
  // this call cleared them.
  ASSERT_TRUE(SetAttributes(path, 0x81ED0000)) << "bits with no meaning on disk are left out";
  EXPECT_EQ(GetAttributes(path) & 0x07u, 0u);
  EXPECT_EQ(GetAttributes(scratch.path().string()) & 0x10u, 0x10u);
  // A missing file gives 0, not the all-ones value that Win32 itself uses for a failed query.
  EXPECT_EQ(GetAttributes(scratch.File("missing")), 0u);
}

TEST(WindowsFiles, LastWriteTimesAreLocalTimes) {
  TempDir scratch;
  const std::string path = scratch.File("file.txt");
  WriteFileBytes(path, "x");
  // The dates fall in summer and winter, so a wrong daylight-saving offset would show in zones
  // that have one. The odd second 59 would be lost if times were rounded to two-second steps.
  const LocalTime times[] = {{2001, 6, 15, 14, 30, 20}, {1980, 1, 1, 0, 0, 0},
                             {2026, 12, 31, 23, 59, 59}};
  for (const LocalTime& time : times) {
    ASSERT_TRUE(SetLastWriteTime(path, time));
    FoundFile info;
    ASSERT_TRUE(GetFileInfo(path, &info));
    EXPECT_EQ(info.lastWrite.year, time.year);
    EXPECT_EQ(info.lastWrite.month, time.month);
    EXPECT_EQ(info.lastWrite.day, time.day);
    EXPECT_EQ(info.lastWrite.hour, time.hour);
    EXPECT_EQ(info.lastWrite.minute, time.minute);
    EXPECT_EQ(info.lastWrite.second, time.second);
  }
  EXPECT_FALSE(SetLastWriteTime(scratch.File("missing"), times[0]));
}

TEST(WindowsFiles, SearchIgnoresCaseAndFindsNamesOfTheCodePage) {
  TempDir scratch;
  const std::string folder = scratch.path().string();
  FILE* made = CreateOutputFile(folder + "\\caf\xe9.TXT");  // "café.TXT" in code page 1252
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  WriteFileBytes(scratch.File("b.txt"), "12345");
  ASSERT_TRUE(MakeFolder(folder + "/sub.txt"));
  std::vector<FoundFile> found;
  // The checks by index rely on the results coming in name order, with the matching folder listed
  // among the files.
  ASSERT_TRUE(FindFiles(folder, "*.txt", &found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "b.txt");
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[1].name, "caf\xe9.TXT");
  EXPECT_EQ(found[2].name, "sub.txt");
  EXPECT_TRUE(found[2].isFolder);
  EXPECT_TRUE(MatchesMask("CAF\xc9.txt", "caf?.*")) << "upper and lower case of the code page";
  // The vector still holds three results from the first search; a size of 1 shows that a search
  // replaces them and does not append.
  ASSERT_TRUE(FindFiles(folder, "B.TXT", &found));
  EXPECT_EQ(found.size(), 1u);

  // Folders are made for every part except the last, whichever of the two separators stands
  // between them.
  MakeFoldersAlong(folder + "\\one/two\\three.txt");
  EXPECT_TRUE(IsFolder(folder + "/one/two"));
  EXPECT_FALSE(PathExists(folder + "/one/two/three.txt"));
}

TEST(WindowsCodePage, BytesAndTextRoundTripThroughCodePage1252) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xe9", u"caf\u00e9"},
      {"\x80 euro", u"\u20ac euro"},
      {"", u""},
  };
  // Each pair is checked in both directions, which holds where the ANSI code page is 1252. Byte
  // 0x80 is the telling case: it is the euro sign there, not the character U+0080.
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(TextToAnsi(c.text), c.bytes) << c.bytes;
  }
  EXPECT_EQ(TextToAnsi(u"ab\0cd"), "ab") << "text ends at its first NUL";
  EXPECT_EQ(TextToAnsi(u"\u4e2d"), "?") << "a character the code page lacks";
  // U+FF0F is a full-width slash. Converting it to a plain "/" would split one name into two path
  // parts.
  EXPECT_EQ(TextToAnsi(u"a\uff0fb"), "a?b") << "no look-alike separator";
}

}  // namespace
}  // namespace kolvane::platform
