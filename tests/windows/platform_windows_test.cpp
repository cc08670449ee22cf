// The Win32 side of the platform seam, run under Windows (or Wine): the sharing rule, the
// attribute word, last-write times, the ANSI code page of stored text and the atomic
// replacement of a file that a reader holds, and the causes that failed stream calls leave.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/fault_injection.h"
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

TEST(WindowsStreams, ReplacingAFileThatReadersHoldKeepsTheirStreamsUsable) {
  TempDir scratch;
  const std::string path = scratch.File("archive.zip");
  WriteFileBytes(path, "old content");
  FILE* reader = OpenSharedRead(path);
  FILE* plain = OpenRead(path);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(plain, nullptr);
  char first[4] = {};
  ASSERT_EQ(std::fread(first, 1, 3, plain), 3u);

  TempFile temp = CreateTempSibling(path);
  ASSERT_NE(temp.stream, nullptr);
  ASSERT_TRUE(WriteStream(temp.stream, "new content", 11));
  ASSERT_TRUE(ReplaceWithTemp(temp, path));
  EXPECT_EQ(ReadFileBytes(path), "new content");

  // Both streams go on reading the file they opened, from where they stood, as a POSIX
  // reader does after a rename: their owners hold its directory.
  char rest[9] = {};
  EXPECT_EQ(std::fread(rest, 1, 8, plain), 8u);
  EXPECT_STREQ(rest, " content");
  char at[3] = {};
  EXPECT_EQ(ReadAt(reader, 0, at, 3), 3);
  EXPECT_EQ(std::string(at, 3), "old");
  std::fclose(reader);
  std::fclose(plain);
  // The old file's second name goes with its last reader.
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(item.path().filename().string(), "archive.zip") << "no temporary file is left";
    ++files;
  }
  EXPECT_EQ(files, 1);
  FILE* writer = OpenExclusiveWrite(path);
  EXPECT_NE(writer, nullptr) << "the old file's readers hold no lock on the new one";
  if (writer != nullptr) std::fclose(writer);
}

// Opening and closing a stream costs nothing that stays: the table of open files forgets a
// descriptor whose number (and handle value) comes back for the next file.
TEST(WindowsStreams, OpeningAndClosingLeavesNoMemoryBehind) {
  TempDir scratch;
  const std::string path = scratch.File("archive.zip");
  WriteFileBytes(path, "content");
  auto privateBytes = [] {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return static_cast<int64_t>(counters.PrivateUsage);
  };
  for (int i = 0; i < 1000; ++i) std::fclose(OpenSharedRead(path));  // the heap settles
  const int64_t before = privateBytes();
  constexpr int Cycles = 20000;
  for (int i = 0; i < Cycles; ++i) {
    FILE* stream = OpenSharedRead(path);
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
  }
  const int64_t growth = privateBytes() - before;
  std::printf("private memory growth over %d open/close cycles: %lld bytes\n", Cycles,
              static_cast<long long>(growth));
  EXPECT_LT(growth, 64 * 1024) << "32 bytes a cycle would be 640 KB";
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

// A stream call that fails must leave its own cause for LastErrorNumber, whatever the thread's
// last error held before: a write error names why it failed, not an older call's error or
// "success".
TEST(WindowsStreams, FailedStreamCallsLeaveTheirOwnCause) {
  TempDir scratch;
  const std::string path = scratch.File("data.bin");
  const std::string copySource = scratch.File("source.bin");
  WriteFileBytes(path, "0123456789");
  WriteFileBytes(copySource, "abcdef");
  const char bytes[] = "xyz";
  struct Case {
    const char* name;
    std::function<bool(FILE* readOnly, FILE* source)> call;
  };
  const Case cases[] = {
      {"write to a read-only stream",
       [&](FILE* s, FILE*) { return WriteStream(s, bytes, sizeof bytes); }},
      {"truncate a read-only stream", [](FILE* s, FILE*) { return TruncateStream(s, 4); }},
      {"copy into a read-only stream", [](FILE* s, FILE* in) { return CopyRange(in, 0, s, 6); }},
      {"seek beyond the largest offset", [](FILE* s, FILE*) { return SeekStream(s, ~0ull); }},
      {"injected write fault",
       [&](FILE* s, FILE*) {
         InjectFault(FaultPoint::Write, 1);
         return WriteStream(s, bytes, sizeof bytes);
       }},
      {"injected truncate fault",
       [](FILE* s, FILE*) {
         InjectFault(FaultPoint::Truncate, 1);
         return TruncateStream(s, 4);
       }},
  };
  const DWORD before[] = {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND};
  for (const Case& c : cases) {
    for (const DWORD earlier : before) {
      SCOPED_TRACE(std::string(c.name) + ", last error before: " + std::to_string(earlier));
      FILE* stream = OpenRead(path);
      FILE* source = OpenRead(copySource);
      ASSERT_NE(stream, nullptr);
      ASSERT_NE(source, nullptr);
      SetLastError(earlier);
      EXPECT_FALSE(c.call(stream, source));
      const int cause = LastErrorNumber();
      ResetFaults();
      EXPECT_NE(cause, 0) << ErrorText(cause);
      EXPECT_NE(cause, static_cast<int>(earlier)) << "stale: " << ErrorText(cause);
      EXPECT_NE(ErrorText(cause), ErrorText(0));
      std::fclose(source);
      std::fclose(stream);
    }
  }
  EXPECT_EQ(ReadFileBytes(path), "0123456789") << "a failed call changed the file";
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
  const CalendarTime times[] = {{2001, 6, 15, 14, 30, 20}, {1980, 1, 1, 0, 0, 0},
                                {2026, 12, 31, 23, 59, 59}};
  for (const CalendarTime& time : times) {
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

TEST(WindowsFiles, SearchIgnoresCaseAndFindsNamesOutsideTheCodePage) {
  TempDir scratch;
  const std::string folder = scratch.path().string();
  // "café.TXT" and "日本.txt" in the program's UTF-8.
  for (const char* name : {"\\caf\xc3\xa9.TXT", "\\\xe6\x97\xa5\xe6\x9c\xac.txt"}) {
    FILE* made = CreateOutputFile(folder + name);
    ASSERT_NE(made, nullptr) << name;
    std::fclose(made);
  }
  WriteFileBytes(scratch.File("b.txt"), "12345");
  ASSERT_TRUE(MakeFolder(folder + "/sub.txt"));
  std::vector<FoundFile> found;
  ASSERT_TRUE(FindFiles(folder, "*.txt", &found));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].name, "b.txt");
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[1].name, "caf\xc3\xa9.TXT");
  EXPECT_EQ(found[2].name, "sub.txt");
  EXPECT_TRUE(found[2].isFolder);
  EXPECT_EQ(found[3].name, "\xe6\x97\xa5\xe6\x9c\xac.txt");
  EXPECT_TRUE(MatchesMask("CAF\xc3\x89.txt", "caf?.*")) << "upper and lower case beyond ASCII";
  ASSERT_TRUE(FindFiles(folder, "B.TXT", &found));
  EXPECT_EQ(found.size(), 1u);

  MakeFoldersAlong(folder + "\\one/two\\three.txt");
  EXPECT_TRUE(IsFolder(folder + "/one/two"));
  EXPECT_FALSE(PathExists(folder + "/one/two/three.txt"));
}

// Text without the UTF-8 flag is stored in the ANSI code page (1252 under Wine's default
// locale) when that holds every character, and only then.
TEST(WindowsCodePage, UnflaggedTextIsTheCodePageWhenItHoldsEveryCharacter) {
  ASSERT_EQ(GetACP(), 1252u) << "the cases below are written for code page 1252";
  struct Case {
    std::string text;   // UTF-8
    bool held;
    std::string bytes;  // in code page 1252
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xc3\xa9", true, "caf\xe9"},
      {"\xe2\x82\xac euro", true, "\x80 euro"},
      {"", true, ""},
      {"\xe4\xb8\xad", false, ""},          // a character the code page lacks
      {"a\xef\xbc\x8f" "b", false, ""},     // no look-alike separator for U+FF0F
      {"\xc3\xa9\xe6\x97\xa5", false, ""},  // one character it lacks is enough
  };
  for (const Case& c : cases) {
    std::string stored = "untouched";
    EXPECT_EQ(TextToUnflagged(c.text, &stored), c.held) << c.text;
    if (c.held) {
      EXPECT_EQ(stored, c.bytes) << c.text;
      EXPECT_EQ(UnflaggedToText(c.bytes), c.text) << c.text;
    } else {
      EXPECT_EQ(stored, "untouched") << c.text;
    }
  }
  EXPECT_FALSE(StoresTextAsIs());
  // The program's own text is UTF-8 both ways, a NUL ending it.
  EXPECT_EQ(AnsiToText("\xe6\x97\xa5 \xf0\x9f\x98\x80"), u"\u65e5 \U0001F600");
  EXPECT_EQ(TextToAnsi(u"\u65e5 \U0001F600"), "\xe6\x97\xa5 \xf0\x9f\x98\x80");
  EXPECT_EQ(TextToAnsi(u"ab\0cd"), "ab");
}

}  // namespace
}  // namespace kolvane::platform
