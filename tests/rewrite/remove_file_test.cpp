// RemoveFile on the control: its errors in their order and the session it leaves behind.
#include <gtest/gtest.h>

#include "control/control_errors.h"
#include "control/control_test_access.h"
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using Access = ControlTestAccess;
using testing::BuildArchive;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

class RemoveFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string archive = dir.File("archive.zip");
  CKolvaneCtrl control;

  void TearDown() override { platform::ResetFaults(); }

  // Runs RemoveFile and gives the error it raised ("" when it returned).
  std::string RemoveRaising(const std::string& name, int32_t* result = nullptr) {
    try {
      int32_t returned = control.RemoveFile(T(name));
      if (result != nullptr) *result = returned;
      return "";
    } catch (const AutomationError& error) {
      return std::to_string(error.number()) + " " + platform::TextToAnsi(error.description());
    }
  }
  void ExpectClosedSession() {
    EXPECT_EQ(Access::SessionOf(control).Reader(), nullptr);
    EXPECT_EQ(Access::SessionOf(control).Writer(), nullptr);
    EXPECT_EQ(Access::SessionOf(control).Path(), "");
  }
};

const std::string NotOpen = "32000 ZIP not open";
const std::string CannotOpen = "53 Couldn't open ZIP";
const std::string NotFound = "32004 File not found in ZIP.";

TEST_F(RemoveFileTest, RemovesTheEntryAndReadsTheArchiveAgain) {
  WriteFileBytes(archive, BuildArchive({{"one", "1"}, {"DOCS/A.TXT", "22"}, {"three", "333"}},
                                       {"", false, "", "comment"}));
  control.OpenZip(T(archive));
  control.Filename(2);  // a current entry other than the first
  int32_t result = -99;
  EXPECT_EQ(RemoveRaising("docs/a.txt", &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_NE(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_EQ(Access::SessionOf(control).CurrentEntry(), 0);
  EXPECT_EQ(Access::SessionOf(control).Path(), archive);
  EXPECT_EQ(control.FileCount(), 2);
  EXPECT_EQ(control.Filename(1), u"three");
  EXPECT_EQ(control.GlobalComment(), u"comment");
  EXPECT_EQ(testing::FilesIn(dir.path().string()), std::set<std::string>{"archive.zip"});
}

TEST_F(RemoveFileTest, RemovingTheLastEntryBeginsAnEmptyArchiveWithTheOldComment) {
  WriteFileBytes(archive, BuildArchive({{"only", "data"}}, {"", false, "", "abc"}));
  control.OpenZip(T(archive));
  EXPECT_EQ(RemoveRaising("ONLY"), "");
  EXPECT_EQ(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_NE(Access::SessionOf(control).Writer(), nullptr);
  EXPECT_EQ(Access::SessionOf(control).Comment(), "abc");
  // While the session is open the file already holds that empty archive, not a truncated one.
  std::string during = ReadFileBytes(archive);
  control.Close();
  std::string after = ReadFileBytes(archive);
  EXPECT_EQ(during, after);
  EXPECT_EQ(after.size(), 25u);
  EXPECT_EQ(after.substr(0, 4), "PK\x05\x06");
  EXPECT_EQ(after.substr(22), "abc");
  EXPECT_TRUE(testing::PythonAccepts(archive));
}

TEST_F(RemoveFileTest, TheEmptyArchiveAfterTheLastEntryIsReplacedOnlyWhenFinished) {
  // A write or the rename failing when the session closes leaves the empty archive that the
  // removal put in place, byte for byte, and no temporary file; the entry added meanwhile is
  // lost with that failure, as with any archive whose Close fails.
  testing::TempDir sources;
  std::string added = sources.File("added.txt");
  WriteFileBytes(added, "more");
  auto removeTheOnlyEntryAndAdd = [&] {
    WriteFileBytes(archive, BuildArchive({{"only", "data"}}, {"", false, "", "abc"}));
    control.OpenZip(T(archive));
    EXPECT_EQ(RemoveRaising("only"), "");
    control.AddFile(T(added), u"");
  };
  for (platform::FaultPoint point : {platform::FaultPoint::Write, platform::FaultPoint::Rename}) {
    SCOPED_TRACE(static_cast<int>(point));
    removeTheOnlyEntryAndAdd();
    std::string empty = ReadFileBytes(archive);
    ASSERT_EQ(empty.size(), 25u);
    platform::ResetFaults();
    platform::InjectFault(point, 1);
    control.Close();
    platform::ResetFaults();
    EXPECT_EQ(ReadFileBytes(archive), empty);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), std::set<std::string>{"archive.zip"});
  }
  // Without a fault the archive closes with what was added and the old comment.
  removeTheOnlyEntryAndAdd();
  control.Close();
  auto entries = testing::ReadEntries(archive);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->second, "more");
  EXPECT_EQ(ReadFileBytes(archive).substr(ReadFileBytes(archive).size() - 3), "abc");
  EXPECT_EQ(testing::FilesIn(dir.path().string()), std::set<std::string>{"archive.zip"});
}

TEST_F(RemoveFileTest, ErrorsAndTheSessionsTheyLeave) {
  EXPECT_EQ(RemoveRaising("x"), NotOpen);
  control.CreateZip(T(dir.File("new.zip")), u"");
  EXPECT_EQ(RemoveRaising("x"), NotOpen);  // an archive being created does not count
  control.Close();

  std::string bytes = BuildArchive({{"a", "1"}, {"b", "2"}});
  WriteFileBytes(archive, bytes);
  control.OpenZip(T(archive));
  EXPECT_EQ(RemoveRaising("c"), NotFound);
  EXPECT_NE(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_EQ(ReadFileBytes(archive), bytes);

  // No temporary file can be made: closed session, archive unchanged.
  platform::ResetFaults();
  platform::InjectFault(platform::FaultPoint::CreateTemp, 1);
  EXPECT_EQ(RemoveRaising("a"), CannotOpen);
  ExpectClosedSession();
  platform::ResetFaults();

  // The new content cannot be put in place: -2, closed session, archive unchanged.
  control.OpenZip(T(archive));
  platform::ResetFaults();
  platform::InjectFault(platform::FaultPoint::Rename, 1);
  int32_t result = 0;
  EXPECT_EQ(RemoveRaising("a", &result), "");
  EXPECT_EQ(result, -2);
  ExpectClosedSession();
  EXPECT_EQ(ReadFileBytes(archive), bytes);
  EXPECT_EQ(testing::FilesIn(dir.path().string()), (std::set<std::string>{"archive.zip", "new.zip"}));
}

TEST_F(RemoveFileTest, RefusesAnInconsistentArchiveAndLeavesItAlone) {
  std::string bytes = BuildArchive({{"x", "aaa"}, {"x", "bbb"}});
  size_t end = testing::EndRecordAt(bytes);
  testing::Patch32(bytes, testing::U32At(bytes, end + 16) + 46 + 1 + 42, 0);  // shared bytes
  WriteFileBytes(archive, bytes);
  control.OpenZip(T(archive));
  EXPECT_EQ(RemoveRaising("x"), CannotOpen);
  ExpectClosedSession();
  EXPECT_EQ(ReadFileBytes(archive), bytes);
}

TEST_F(RemoveFileTest, RemovesFromASelfExtractingProgram) {
  std::string stub = "\x7f" "ELF stub program" + std::string(3000, '\x01');
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}, {"b", "beta"}}, {stub, false, "", ""}));
  control.OpenZip(T(archive));
  EXPECT_EQ(RemoveRaising("a"), "");
  EXPECT_EQ(control.FileCount(), 1);
  EXPECT_EQ(ReadFileBytes(archive).substr(0, stub.size()), stub);
  EXPECT_EQ(testing::ReadEntries(archive)["b"], "beta");
  EXPECT_TRUE(testing::UnzipAccepts(archive));

  // Removing its last entry keeps the program: its stub stays, with an empty archive behind.
  EXPECT_EQ(RemoveRaising("B"), "");
  EXPECT_NE(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_EQ(Access::SessionOf(control).Writer(), nullptr);
  EXPECT_EQ(control.FileCount(), 0);
  control.Close();
  std::string after = ReadFileBytes(archive);
  EXPECT_EQ(after.substr(0, stub.size()), stub);
  EXPECT_EQ(after.size(), stub.size() + 22);
}

}  // namespace
}  // namespace kolvane
