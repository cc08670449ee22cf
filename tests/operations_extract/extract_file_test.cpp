// ExtractFile: destinations from BasePath and PreservePaths, events with their values, the
// pattern walk, what the host changes in UnzipPreprocessFile, times and attributes, Cancel,
// damaged data and errors in their order.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_types.h"
#include "control/control_errors.h"
#include "control/control_test_access.h"
#include "operations_extract/extract_fixture.h"
#include "platform/file_system.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

// The description of the error the call raised ("" when it returned).
std::string RaisedText(const std::function<void()>& call) {
  // Catches AutomationError alone; another kind of exception passes through and fails the test
  // instead of looking like "no error".
  try {
    call();
  } catch (const AutomationError& error) {
    return Ansi(error.description());
  }
  return "";
}

// Looks at the owner's write bit, so the answer does not depend on the user who runs the tests.
bool IsReadOnly(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The control, its event handler and the temporary folder are inherited through ExtractTest.
class ExtractFileTest : public ExtractTest {};

// Progress comes after each block of 2048 bytes and at the end: 2048 of 5000 is 40 percent, 4096
// is 81, 5000 is 100. With a single entry the overall figures equal the entry's own.
TEST_F(ExtractFileTest, OneEntryFiresItsEventsAndGetsItsTime) {
  const std::string data = SampleText(5000);
  OpenRaw({{"docs/a.txt", data}});
  UseOutputFolder();
  EXPECT_EQ(control_.ExtractFile(u"docs/a.txt"), 0);
  EXPECT_EQ(handler_->log, (Log{"Unzip " + Out("docs/a.txt") + " 0", "Status docs/a.txt 40",
                                "Overall docs/a.txt 40", "Status docs/a.txt 81",
                                "Overall docs/a.txt 81", "Status docs/a.txt 100",
                                "Overall docs/a.txt 100"}));
  EXPECT_EQ(ReadFileBytes(Out("docs/a.txt")), data);
  platform::FoundFile info;
  ASSERT_TRUE(platform::GetFileInfo(Out("docs/a.txt"), &info));
  const CalendarTime& t = info.lastWrite;  // the entry's DOS time: 15 June 2001 14:30:20
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
            std::vector<int>({2001, 6, 15, 14, 30, 20}));
  // Counts left running would make the next call look nested in this one, and it would not start a
  // total of its own.
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
}

// The total is 1000 + 3000 = 4000, without the 50 bytes of skip.bin. After a.txt the overall
// figure is 1000 / 4000 = 25 percent; after the first block of b.txt it is 3048 / 4000 = 76, while
// b.txt itself stands at 2048 / 3000 = 68.
TEST_F(ExtractFileTest, PatternWalkAddsUpTheMatchingSizesForOverallProgress) {
  OpenRaw({{"a.txt", std::string(1000, 'a')},
           {"skip.bin", std::string(50, 's')},
           {"b.txt", std::string(3000, 'b')}});
  UseOutputFolder();
  control_.Filename(2);  // the walk starts from the first entry wherever the session stands
  EXPECT_EQ(control_.ExtractFile(u"*.txt"), 0);
  EXPECT_EQ(handler_->log, (Log{"Unzip " + Out("a.txt") + " 0", "Status a.txt 100",
                                "Overall a.txt 25", "Unzip " + Out("b.txt") + " 0",
                                "Status b.txt 68", "Overall b.txt 76", "Status b.txt 100",
                                "Overall b.txt 100"}));
  EXPECT_EQ(ReadFileBytes(Out("b.txt")), std::string(3000, 'b'));
  EXPECT_FALSE(fs::exists(Out("skip.bin")));
  // The walk leaves the session at the first entry, not at the one selected before the call.
  EXPECT_EQ(ControlTestAccess::SessionOf(control_).CurrentEntry(), 0);
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
}

// Each case extracts into a folder of its own, so files from an earlier round cannot hide a
// missing one or show up as extra.
TEST_F(ExtractFileTest, DestinationsFollowBasePathPreservePathsAndSlashRules) {
  // After the data come the DOS time, the flags and the external attributes; 0x10 is the DOS
  // directory bit, which marks docs/sub/ as a folder entry.
  OpenRaw({{"docs/a.txt", "A"}, {"docs/sub/", "", 0x2ACF73CA, 0, 0x10}, {"top.txt", "T"}});
  struct Case {
    const char* label;
    bool preservePaths;
    const char16_t* argument;
    std::vector<std::string> written;  // relative to the output folder
  } cases[] = {
      {"paths kept", true, u"docs/a.txt", {"docs/a.txt"}},
      {"paths dropped", false, u"docs/a.txt", {"a.txt"}},
      {"folder entry", true, u"docs/sub/", {"docs/sub"}},
      {"pattern with backslashes", true, u"docs\\*.txt", {"docs/a.txt"}},
      {"everything", true, u"*", {"docs/a.txt", "docs/sub", "top.txt"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = UseOutputFolder("out" + std::to_string(round++));
    control_.SetPreservePaths(c.preservePaths);
    EXPECT_EQ(control_.ExtractFile(c.argument), 0);
    std::vector<std::string> written;
    // Lists files and empty folders. "docs" holds something and is left out, while "docs/sub" is
    // empty and shows that the folder entry was created.
    for (const auto& item : fs::recursive_directory_iterator(out))
      if (item.is_regular_file() || fs::is_empty(item.path()))
        written.push_back(fs::relative(item.path(), out).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with the sorted lists in the table.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
  }
  // Single names are looked up as given: a backslash is not a slash there.
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"docs\\a.txt"); }), TextFileNotFound);
}

TEST_F(ExtractFileTest, EmptyBasePathExtractsUnderTheCurrentFolder) {
  OpenRaw({{"docs/a.txt", "A"}});
  const fs::path before = fs::current_path();
  fs::create_directory(folder_.File("cwd"));
  fs::current_path(folder_.File("cwd"));
  // The result is kept for later, because the current folder belongs to the whole process and is
  // put back before the checks run.
  const int32_t result = control_.ExtractFile(u"docs/a.txt");
  fs::current_path(before);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(folder_.File("cwd/docs/a.txt")), "A");
}

TEST_F(ExtractFileTest, ARelativeBasePathIsBelowTheCurrentFolderWhenSet) {
  OpenRaw({{"tmp/x", "X"}});
  const fs::path before = fs::current_path();
  fs::create_directory(folder_.File("cwd"));
  fs::current_path(folder_.File("cwd"));
  control_.SetBasePath(u"restore-here");
  // The extraction below runs from the old folder, so it reaches cwd only through the path stored
  // in BasePath.
  fs::current_path(before);  // the folder was taken when BasePath was set
  // Checked first: extracting below the root instead would write outside the test's folder.
  ASSERT_EQ(Ansi(control_.GetBasePath()), fs::canonical(folder_.File("cwd")).string() +
                                              "/restore-here/");
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_EQ(ReadFileBytes(folder_.File("cwd/restore-here/tmp/x")), "X");
  EXPECT_FALSE(fs::exists("/restore-here"));
}

TEST_F(ExtractFileTest, HostChoicesInUnzipPreprocessFileTakeEffect) {
  OpenRaw({{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}});
  UseOutputFolder();
  // Neither "elsewhere" nor "deep" is created here; the extraction has to make the folders for a
  // path the host chose.
  const std::string moved = folder_.File("elsewhere/deep/moved.txt");
  handler_->thenUnzip = [&](Text& name, Date& date, int32_t& attributes, int32_t& cancel) {
    if (name == Wide(Out("a.txt"))) cancel = -1;
    if (name == Wide(Out("b.txt"))) {
      name = Wide(moved);
      // Automation dates count days from 30 December 1899, and the fraction is the time of day: .5
      // is noon.
      date = 36526.5;  // 1 January 2000, 12:00
      // 0x20 is the archive bit and 0x01 read-only; the second is what IsReadOnly checks below.
      attributes = 0x21;
    }
  };
  EXPECT_EQ(control_.ExtractFile(u"*.txt"), 0);
  EXPECT_FALSE(fs::exists(Out("a.txt")));  // skipped; the walk goes on
  EXPECT_EQ(ReadFileBytes(moved), "second");
  EXPECT_TRUE(IsReadOnly(moved));
  platform::FoundFile info;
  ASSERT_TRUE(platform::GetFileInfo(moved, &info));
  EXPECT_EQ(std::vector<int>({info.lastWrite.year, info.lastWrite.hour}),
            std::vector<int>({2000, 12}));
  EXPECT_EQ(ReadFileBytes(Out("c.txt")), "third");
}

// Unix entries keep their mode in the high 16 bits. 0x81ED is a regular file with rwxr-xr-x, which
// has no Windows attribute to show and is offered as 128, the "normal" value. 0x8124 has no write
// bit and is offered as 1, read-only. The DOS value 0x21 passes through as 33.
TEST_F(ExtractFileTest, AttributesAreOfferedAsAWindowsWordAndRestored) {
  OpenRaw({{"unix.txt", "u", 0x2ACF73CA, 0, 0x81ED0000},   // rwxr-xr-x
           {"dos.txt", "d", 0x2ACF73CA, 0, 0x21},          // archive, read-only
           {"locked.txt", "l", 0x2ACF73CA, 0, 0x81240000},  // r--r--r--
           {"plain.txt", "p", 0x2ACF73CA, 0, 0x20}});
  UseOutputFolder();
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  // Each one-byte file logs three lines, Unzip, Status and Overall, so the Unzip lines stand at 0,
  // 3 and 6.
  EXPECT_EQ(handler_->log[0], "Unzip " + Out("unix.txt") + " 128");
  EXPECT_EQ(handler_->log[3], "Unzip " + Out("dos.txt") + " 33");
  EXPECT_EQ(handler_->log[6], "Unzip " + Out("locked.txt") + " 1");
  EXPECT_FALSE(IsReadOnly(Out("unix.txt")));
  EXPECT_TRUE(IsReadOnly(Out("dos.txt")));
  EXPECT_TRUE(IsReadOnly(Out("locked.txt")));
  EXPECT_FALSE(IsReadOnly(Out("plain.txt")));

  // A read-only folder entry leaves its folder open for the entries inside it.
  OpenRaw({{"ro/", "", 0x2ACF73CA, 0, 0x11}, {"ro/inside.txt", "i"}}, "folders.zip");
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_FALSE(IsReadOnly(Out("ro")));
  EXPECT_EQ(ReadFileBytes(Out("ro/inside.txt")), "i");

  // A read-only file at the destination is replaced.
  OpenArchive(folder_.File("t.zip"));
  // The output folder has not changed since the first walk, so dos.txt is still there and still
  // read-only when it is extracted again.
  EXPECT_EQ(control_.ExtractFile(u"dos.txt"), 0);
  EXPECT_EQ(ReadFileBytes(Out("dos.txt")), "d");
}

// "a/" makes the folder, "a/b" writes a file in it, and "a/b/" then needs a folder where that file
// stands. The walk remembers the refusal, goes on to z.txt and raises the error at the end. The
// file is neither removed nor replaced.
TEST_F(ExtractFileTest, AFolderEntryAFileStandsInTheWayOfFails) {
  UseOutputFolder();
  OpenRaw({{"a/", "", 0x2ACF73CA, 0, 0x10}, {"a/b", "file"}, {"a/b/", "", 0x2ACF73CA, 0, 0x10},
           {"z.txt", "z"}});
  const std::string refused = "Couldn't open output file!(a file is in the way: a/b/)";
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"*"); }), refused);
  EXPECT_EQ(ReadFileBytes(Out("a/b")), "file");
  EXPECT_EQ(ReadFileBytes(Out("z.txt")), "z");  // the walk went on past it
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"a/b/"); }), refused);
}

// The first block of a.txt reports 2048 / 5000 = 40 percent, and the cancel there leaves exactly
// that block on disk. b.txt reports 68 and 100, never 40, so it is written in full. A cancelled
// entry is not an error: the call returns 0.
TEST_F(ExtractFileTest, CancelKeepsTheBytesWrittenAndTheWalkGoesOn) {
  OpenRaw({{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(3000, 'b')}});
  UseOutputFolder();
  handler_->thenStatus = [](int32_t progress, int32_t& cancel) {
    if (progress == 40) cancel = 1;
  };
  EXPECT_EQ(control_.ExtractFile(u"*.txt"), 0);
  EXPECT_EQ(ReadFileBytes(Out("a.txt")), std::string(2048, 'a'));
  EXPECT_EQ(ReadFileBytes(Out("b.txt")), std::string(3000, 'b'));
  platform::FoundFile info;
  ASSERT_TRUE(platform::GetFileInfo(Out("a.txt"), &info));
  // The shortened file still gets the entry's time.
  EXPECT_EQ(info.lastWrite.year, 2001);
}

TEST_F(ExtractFileTest, DamagedDataKeepsItsBytesAndEndsThePatternWalk) {
  std::string archive = BuildRawZip({{"a.txt", std::string(3000, 'a')}, {"b.txt", "b"}});
  // The local header takes 30 bytes and the name "a.txt" 5, so this changes a byte inside the
  // stored data. The length stays right, and the damage shows only when the CRC-32 is compared
  // after all 3000 bytes are written.
  archive[30 + 5 + 10] = 'X';  // the CRC-32 of a.txt no longer matches
  WriteFileBytes(folder_.File("bad.zip"), archive);
  OpenArchive(folder_.File("bad.zip"));
  UseOutputFolder();
  control_.SetPreservePaths(true);
  // Unlike a cancel or a refused folder, a CRC error stops the walk, so b.txt is never written.
  EXPECT_EQ(control_.ExtractFile(u"*.txt"), ResultNumber(CrcError));
  EXPECT_EQ(ReadFileBytes(Out("a.txt")).size(), 3000u);
  EXPECT_FALSE(fs::exists(Out("b.txt")));
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
}

// The entry's data must be opened before the output file is created or truncated. In the other
// order, "mine" would be lost for an entry that yields no data at all.
TEST_F(ExtractFileTest, DataThatCannotBeOpenedLeavesAnExistingFileAlone) {
  RawEntry imploded("a.txt", "imploded data");
  imploded.method = 6;  // a method no build decodes
  RawEntry tooNew("a.txt", "new content");
  tooNew.versionNeeded = 120;  // version 12.0, beyond what the reader knows
  RawZip mismatch = BuildRawZipParts({{"a.txt", "new content"}}, {});
  // The CRC-32 field lies 14 bytes into the local header; flipping one bit is enough to make the
  // two headers disagree.
  mismatch.bytes[mismatch.localOffsets[0] + 14] ^= 1;  // the local CRC-32 differs from the central
  const std::string cases[] = {BuildRawZip({imploded}), BuildRawZip({tooNew}), mismatch.bytes};
  for (const std::string& archive : cases) {
    WriteFileBytes(folder_.File("m.zip"), archive);
    OpenArchive(folder_.File("m.zip"));
    UseOutputFolder();
    fs::create_directories(output_);
    WriteFileBytes(Out("a.txt"), "mine");
    EXPECT_EQ(control_.ExtractFile(u"a.txt"), ResultNumber(ParameterError));
    EXPECT_EQ(ReadFileBytes(Out("a.txt")), "mine");
    // With the old file gone, the pattern call shows the other half of the rule: no empty file
    // appears either.
    fs::remove(Out("a.txt"));
    EXPECT_EQ(control_.ExtractFile(u"*"), ResultNumber(ParameterError));
    EXPECT_FALSE(fs::exists(Out("a.txt")));
    control_.Close();
  }
}

// The archive lies in the output folder, and its first entry is written to the archive's own path.
// after.txt is read later, so the session has to keep reading the old archive although its name
// now leads to the new file.
TEST_F(ExtractFileTest, AnEntryNamedLikeTheArchiveReplacesItWithoutSpoilingTheReading) {
  // Many blocks long, so reading goes on well after the output was started.
  const std::string inner = RandomBytes(100000, 5);
  const std::string out = UseOutputFolder();
  fs::create_directories(out);
  OpenRaw({{"t.zip", inner}, {"after.txt", "after"}}, "out/t.zip");
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_TRUE(ReadFileBytes(Out("t.zip")) == inner);
  EXPECT_EQ(ReadFileBytes(Out("after.txt")), "after");
}

// Checks come in this order: an open archive, the entry's name, the password, then the output
// file. A raise at a later stage must still end the overall counts.
TEST_F(ExtractFileTest, ErrorsComeInTheirOrder) {
  CKolvaneCtrl fresh;
  EXPECT_EQ(RaisedText([&] { fresh.ExtractFile(u"a.txt"); }), TextZipNotOpen);
  EXPECT_EQ(RaisedText([&] { fresh.ExtractFile(u"*"); }), TextZipNotOpen);

  OpenRaw({{"a.txt", "data"}, {"crypt.txt", "xxxxxxxxxxxxdata", 0x2ACF73CA, FlagEncrypted}});
  UseOutputFolder();
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"none.txt"); }), TextFileNotFound);
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"crypt.txt"); }), TextNoPassword);

  fs::create_directories(Out("a.txt"));  // a folder where the file should go
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"a.txt"); }),
            "Couldn't open output file!(error 21: Is a directory)");
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());

  // On Linux /dev/full opens normally but refuses each write for lack of space, which reaches the
  // write error rather than the open error.
  handler_->thenUnzip = [](Text& name, Date&, int32_t&, int32_t&) { name = u"/dev/full"; };
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"a.txt"); }), TextWriteError);
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
  EXPECT_EQ(control_.TestFile(u"a.txt"), 0);  // the control stays usable
}

// Handlers may call back into the control. The entry being extracted is fixed before the event
// fires, but its data depends on the session, so closing the archive or reading another entry cuts
// it short with ParameterError.
TEST_F(ExtractFileTest, HandlersThatMoveOrEndTheSessionDuringPreprocessing) {
  OpenRaw({{"a.txt", "first"}, {"b.txt", "second"}});
  UseOutputFolder();
  // Moving the current entry does not change which entry is extracted.
  handler_->thenUnzip = [&](Text&, Date&, int32_t&, int32_t&) { control_.Filename(1); };
  EXPECT_EQ(control_.ExtractFile(u"a.txt"), 0);
  EXPECT_EQ(ReadFileBytes(Out("a.txt")), "first");

  // Closing the archive interrupts the entry: an empty file and ParameterError.
  handler_->thenUnzip = [&](Text&, Date&, int32_t&, int32_t&) { control_.Close(); };
  EXPECT_EQ(control_.ExtractFile(u"b.txt"), ResultNumber(ParameterError));
  EXPECT_EQ(ReadFileBytes(Out("b.txt")), "");

  // Reading another entry from a progress event ends this entry's data after its block.
  OpenRaw({{"a.txt", "first"}, {"big.txt", std::string(5000, 'x')}}, "big.zip");
  handler_->thenUnzip = nullptr;
  bool inner = false;
  handler_->thenStatus = [&](int32_t, int32_t&) {
    // The flag is set before the inner call, so TestFile runs once, at the first event. That event
    // follows the first block, which is why 2048 bytes remain.
    if (!std::exchange(inner, true)) control_.TestFile(u"a.txt");
  };
  EXPECT_EQ(control_.ExtractFile(u"big.txt"), ResultNumber(ParameterError));
  EXPECT_EQ(ReadFileBytes(Out("big.txt")), std::string(2048, 'x'));
  // So does a whole pattern walk run from a progress event, which extracts on its own.
  inner = false;
  const std::string other = UseOutputFolder("other");
  handler_->thenStatus = [&](int32_t, int32_t&) {
    // The inner walk fires Status events to this same handler; without the flag it would start
    // itself again without end.
    if (!std::exchange(inner, true)) control_.ExtractFile(u"*");
  };
  EXPECT_EQ(control_.ExtractFile(u"big.txt"), ResultNumber(ParameterError));
  EXPECT_EQ(ReadFileBytes(other + "a.txt"), "first");
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
  handler_->thenStatus = nullptr;
  // The earlier handlers are swapped so that this walk meets only the close during preprocessing,
  // which comes back as a result number, not as a raise.
  handler_->thenUnzip = [&](Text&, Date&, int32_t&, int32_t&) { control_.Close(); };

  // In a pattern walk the next step finds no archive.
  OpenArchive(folder_.File("t.zip"));
  EXPECT_EQ(control_.ExtractFile(u"*.txt"), ResultNumber(ParameterError));
  OpenArchive(folder_.File("t.zip"));
  handler_->thenUnzip = nullptr;
  // A handler that stops the entry and closes the archive: the walk's next step raises.
  handler_->thenStatus = [&](int32_t, int32_t& cancel) {
    cancel = 1;
    control_.Close();
  };
  // The cancel ends the entry without a failing result, so the walk takes its next step and only
  // there meets the closed archive. That is why this call raises, while the close during
  // preprocessing above returned ParameterError.
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"*.txt"); }), TextZipNotOpen);
  EXPECT_FALSE(ControlTestAccess::OverallProgress(control_).Running());
}

}  // namespace
}  // namespace kolvane::testing
