// AddFileFromMemory: data from GetData, names, dates, attributes, routes and failures.
#include "control/control_errors.h"
#include "kolvane/date_conversion.h"
#include "operations_add/add_fixture.h"

namespace kolvane::testing {
namespace {

class AddFromMemoryTest : public AddFixture {
 protected:
  std::string zip = Path("mem.zip");
  Date date = CalendarTimeToDate({2004, 7, 15, 13, 45, 58});
  // GetData answers `pieces` in turn and sets EndOfFile with the last.
  void Answer(std::vector<std::string> pieces) {
    // The position sits behind a shared pointer because the lambda's call operator is const and
    // std::function may copy it; every copy moves the same counter. The pieces are captured by
    // value, since the parameter is gone when the events come.
    auto next = std::make_shared<size_t>(0);
    handler->onGetData = [pieces, next](const Text&, Text& data, int32_t& endOfFile) {
      if (*next < pieces.size()) data = T(pieces[(*next)++]);
      // The end is set along with the last piece, not on a call after it, so three pieces take
      // three events.
      if (*next == pieces.size()) endOfFile = -1;
    };
  }
};

TEST_F(AddFromMemoryTest, DataComesFromGetDataUntilEndOfFile) {
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  Answer({"abc", "abc", "abc"});
  EXPECT_EQ(control.AddFileFromMemory(T("nine.txt"), 100, date, 32, T("memo")), 0);
  Answer({""});
  EXPECT_EQ(control.AddFileFromMemory(T("empty.txt"), 0, date, 0, T("")), 0);
  // An empty answer in the middle does not end the entry; only EndOfFile does, so tail is still
  // asked for.
  Answer({std::string(3000, 'q'), "", "tail"});
  EXPECT_EQ(control.AddFileFromMemory(T("gaps.txt"), 0, date, 0, T("")), 0);
  control.Close();
  std::vector<StoredEntry> entries = ReadArchive(zip);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].data, "abcabcabc");  // FileSize 100 has no effect
  EXPECT_EQ(entries[0].comment, "memo");
  // The attribute 32 is stored alone: unlike with AddFile, no file stands behind the entry to give
  // a Unix mode for the high half.
  EXPECT_EQ(entries[0].info.externalAttributes, 0x20u);
  EXPECT_EQ(entries[0].info.internalAttributes, 0u);
  EXPECT_EQ(entries[0].info.entryTime.year, 2004);
  EXPECT_EQ(entries[0].info.entryTime.month, 7);
  EXPECT_EQ(entries[0].info.entryTime.second, 58);
  EXPECT_EQ(entries[1].data, "");
  EXPECT_EQ(entries[2].data, std::string(3000, 'q') + "tail");
  // 3 + 1 + 3 events, one for each piece answered.
  EXPECT_EQ(handler->Lines("G").size(), 7u);
  EXPECT_TRUE(UnzipTests(zip));
  EXPECT_TRUE(SevenZipTests(zip));
  EXPECT_TRUE(PeersExtract(zip, {{"nine.txt", "abcabcabc"}, {"gaps.txt", std::string(3000, 'q') + "tail"}}));
}

// Stored names lose the base path, the drive or the leading double backslash, and their
// backslashes become slashes; with paths off only the last part is left.
TEST_F(AddFromMemoryTest, NamesAndTheFilenameGivenToGetData) {
  struct Case {
    const char* filename;
    const char* basePath;
    bool preserve;
    const char* name;
  } cases[] = {
      {"/data/docs\\a.txt", "/data", true, "docs/a.txt"},
      {"/data/docs\\a.txt", "/data", false, "a.txt"},
      {"C:\\Data\\a.txt", "", true, "Data/a.txt"},
      {"\\\\server\\share\\a.txt", "", true, "server/share/a.txt"},
  };
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    control.SetBasePath(T(c.basePath));
    control.SetPreservePaths(c.preserve);
    Answer({"x"});
    control.AddFileFromMemory(T(c.filename), 1, date, 0, T(""));
    expected.push_back(c.name);
  }
  control.Close();
  EXPECT_EQ(NamesOf(ReadArchive(zip)), expected);
  // GetData gets the name just as the caller passed it, not the stored one, so a host can match it
  // with its own request.
  EXPECT_EQ(handler->Lines("G"), (std::vector<std::string>{
                                     "G /data/docs\\a.txt", "G /data/docs\\a.txt",
                                     "G C:\\Data\\a.txt", "G \\\\server\\share\\a.txt"}));
}

TEST_F(AddFromMemoryTest, NoHandlerGivesAnEmptyEntry) {
  control.Unadvise(cookie);
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  // With the handler disconnected nobody can supply data or set EndOfFile; the call must still
  // end, and succeeds with an empty entry.
  EXPECT_EQ(control.AddFileFromMemory(T("none.txt"), 10, date, 0, T("")), 0);
  control.Close();
  std::vector<StoredEntry> entries = ReadArchive(zip);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data, "");
}

TEST_F(AddFromMemoryTest, PasswordAndExistingArchivesAndClampedDates) {
  control.SetPassword(T("pw"));
  ASSERT_EQ(control.CreateZip(T(zip), T("c")), 0);
  Answer({"secret data"});
  EXPECT_EQ(control.AddFileFromMemory(T("s.txt"), 0, date, 0, T("")), 0);
  EXPECT_EQ(control.FileCount(), 1);  // reading the archive now
  // From here on entries are stored in the clear, so the archive mixes both kinds; the password
  // given to the readers below matters for s.txt alone.
  control.SetPassword(T(""));
  Answer({"late"});
  EXPECT_EQ(control.AddFileFromMemory(T("late.txt"), 0, CalendarTimeToDate({2200, 1, 1, 0, 0, 0}),
                                      0, T("")),
            0);
  Answer({"bad date"});
  // 1e300 lies far beyond what a calendar date can hold and falls to the lowest DOS time, whereas
  // the year 2200, a real date past the range, goes to the highest.
  EXPECT_EQ(control.AddFileFromMemory(T("nan.txt"), 0, 1e300, 0, T("")), 0);
  EXPECT_EQ(control.FileCount(), 3);
  control.Close();
  std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].info.flags & FlagEncrypted, FlagEncrypted);
  EXPECT_EQ(entries[0].data, "secret data");
  EXPECT_EQ(entries[1].info.dosDateTime, 0xff9fbf7du);
  EXPECT_EQ(entries[2].info.dosDateTime, 0x00210000u);
  EXPECT_EQ(ArchiveCommentOf(zip), "c");
  EXPECT_TRUE(UnzipTests(zip, "pw"));
  EXPECT_TRUE(SevenZipTests(zip, "pw"));
  EXPECT_TRUE(PythonReads(zip, {{"s.txt", "secret data"}, {"late.txt", "late"}}, "pw"));
  EXPECT_TRUE(PeersExtract(zip, {{"s.txt", "secret data"}, {"late.txt", "late"}}, "pw"));
  EXPECT_TRUE(LeftoverTemps(dir.path().string()).empty());
}

TEST_F(AddFromMemoryTest, Errors) {
  try {
    control.AddFileFromMemory(T("x"), 0, date, 0, T(""));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), ErrorZipNotOpen);
  }
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  Answer({"data"});
  try {
    // 70000 bytes are more than the 16-bit length of a ZIP name can state.
    control.AddFileFromMemory(T(std::string(70000, 'n')), 0, date, 0, T(""));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), ErrorDeviceIo);
    EXPECT_EQ(A(error.description()), "Write error");
  }
  // Closing the session from GetData leaves nothing to write into.
  handler->onGetData = [this](const Text&, Text& data, int32_t& endOfFile) {
    data = T("abc");
    endOfFile = 1;
    control.Close();
  };
  EXPECT_THROW(control.AddFileFromMemory(T("y"), 0, date, 0, T("")), AutomationError);
  // Both the failed write and the session closed midway must clean up after themselves.
  EXPECT_TRUE(LeftoverTemps(dir.path().string()).empty());
}

}  // namespace
}  // namespace kolvane::testing
