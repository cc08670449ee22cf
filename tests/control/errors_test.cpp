// The automation errors of the session and entry-information methods, compared on code,
// description, source and the number a host sees within the control facility.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "control/control_errors.h"
#include "control/control_test_access.h"
#include "platform/platform.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::TempDir;

// Runs `call` and checks that it raises exactly this error.
void ExpectError(const std::function<void()>& call, Scode code, const Text& description,
                 int32_t number, const char* what) {
  // ADD_FAILURE records a failure without leaving the function, so later cases still run. An
  // exception of another type is not caught here and fails the calling test.
  try {
    call();
    ADD_FAILURE() << what << ": nothing raised";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), code) << what;
    EXPECT_EQ(error.description(), description) << what;
    EXPECT_EQ(error.source(), u"kolvane") << what;
    // The number is the low 16 bits of the code: 0x800A7D00 gives 0x7D00, which is 32000, and
    // 0x800A0035 gives 0x35, which is 53.
    EXPECT_EQ(error.number(), number) << what;
    EXPECT_EQ(error.helpContext(), 0u) << what;
  }
}

void ExpectZipNotOpen(CKolvaneCtrl& control, const char* state) {
  // Index 0 names no entry in these states, yet the error expected is the missing archive, not a
  // bad index. The lambdas hold the control by reference and run before this function returns.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"FileCount", [&] { control.FileCount(); }},
      {"Filename", [&] { control.Filename(0); }},
      {"FileSize", [&] { control.FileSize(0); }},
      {"FileSizeZ", [&] { control.FileSizeZ(0); }},
      {"FileDate", [&] { control.FileDate(0); }},
      {"FileComment", [&] { control.FileComment(0); }},
      {"IsCrypted", [&] { control.IsCrypted(0); }},
      {"FileAttribute", [&] { control.FileAttribute(0); }},
      {"GlobalComment", [&] { control.GlobalComment(); }},
  };
  for (const auto& [name, call] : calls)
    ExpectError(call, static_cast<Scode>(0x800A7D00), u"ZIP not open", 32000,
                (std::string(name) + " " + state).c_str());
}

TEST(Errors, EntryInformationNeedsAnArchiveOpenForReading) {
  TempDir folder;
  CKolvaneCtrl control;
  ExpectZipNotOpen(control, "on a new control");
  // Creating gives the session a writer but no reader, and the getters need a reader, so they must
  // still raise.
  control.CreateZip(platform::AnsiToText(folder.File("new.zip")), u"");
  ExpectZipNotOpen(control, "while creating");
  control.Close();
  ExpectZipNotOpen(control, "after Close");
}

TEST(Errors, OpenZipRaisesWhenNoReaderCanBeHad) {
  TempDir folder;
  // Covers three ways to fail: no file at all, a file whose bytes are not a ZIP, and a directory
  // with a ZIP-like name.
  testing::WriteFileBytes(folder.File("text.zip"), "this is not an archive at all");
  std::filesystem::create_directory(folder.File("folder.zip"));

  for (const char* name : {"missing.zip", "text.zip", "folder.zip"}) {
    // A new control for each name keeps one failed open from affecting the state checked after the
    // next.
    CKolvaneCtrl control;
    const std::string path = folder.File(name);
    ExpectError([&] { control.OpenZip(platform::AnsiToText(path)); },
                static_cast<Scode>(0x800A0035), u"Couldn't open ZIP", 53, name);
    // What OpenZip changed before it raised stays changed.
    EXPECT_EQ(ControlTestAccess::SessionOf(control).Path(), path) << name;
    EXPECT_EQ(ControlTestAccess::SessionOf(control).CurrentEntry(), 0) << name;
    EXPECT_EQ(ControlTestAccess::SessionOf(control).Reader(), nullptr) << name;
  }
}

TEST(Errors, OpenZipNeedsOnlyReadAccess) {
  TempDir folder;
  const std::string readOnly = folder.File("readonly.zip");
  testing::WriteFileBytes(readOnly, testing::BuildRawZip({{"a.txt", "a"}}));
  // With the write permission gone, an open that asked for write access would fail, except when
  // the tests run as root, which bypasses the check.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  CKolvaneCtrl control;
  EXPECT_EQ(control.OpenZip(platform::AnsiToText(readOnly)), 0);
  EXPECT_EQ(control.FileCount(), 1);
}

TEST(Errors, CreateZipRaisesWhenTheFileCannotBeCreated) {
  TempDir folder;
  CKolvaneCtrl control;
  const std::string good = folder.File("good.zip");
  control.CreateZip(platform::AnsiToText(good), u"first");
  ExpectError(
      [&] { control.CreateZip(platform::AnsiToText(folder.File("no/such/dir.zip")), u"second"); },
      static_cast<Scode>(0x800A0035), u"Couldn't open ZIP", 53, "missing folder");
  // The first archive was finished before the attempt; the new comment is kept, the path not.
  EXPECT_EQ(ControlTestAccess::SessionOf(control).Writer(), nullptr);
  EXPECT_EQ(ControlTestAccess::SessionOf(control).Comment(), "second");
  // An archive without entries is just the 22-byte end of central directory record followed by its
  // comment, so the text from offset 22 on is the whole comment. Finding it proves that the first
  // archive was completed.
  EXPECT_EQ(testing::ReadFileBytes(good).substr(22), "first");
}

TEST(Errors, ErrorsLeaveTheControlUsable) {
  TempDir folder;
  const std::string archive = folder.File("ok.zip");
  testing::WriteFileBytes(archive, testing::BuildRawZip({{"a.txt", "a"}}));
  CKolvaneCtrl control;
  EXPECT_THROW(control.FileCount(), AutomationError);
  // An empty path raises like other failed opens, and the control must still accept Close and a
  // valid archive afterwards.
  EXPECT_THROW(control.OpenZip(u""), AutomationError);
  EXPECT_EQ(control.Close(), 0);
  // A second Close finds nothing open and still returns 0, so a caller may repeat it.
  EXPECT_EQ(control.Close(), 0);
  EXPECT_EQ(control.OpenZip(platform::AnsiToText(archive)), 0);
  EXPECT_EQ(control.FileCount(), 1);
}

TEST(Errors, EveryErrorCarriesItsCodeDescriptionAndSource) {
  // The texts shared with the operations, raised through the control's one raising path.
  struct Case {
    Scode code;
    const char* description;
    int32_t number;
  };
  // The numbers are written out instead of computed from the codes, so changing a constant that
  // hosts rely on fails here. Write and read errors share code 57 and differ only in their
  // description.
  const Case cases[] = {
      {ErrorZipNotOpen, TextZipNotOpen, 32000},
      {ErrorCouldNotOpenZip, TextCouldNotOpenZip, 53},
      {ErrorDeviceIo, TextWriteError, 57},
      {ErrorDeviceIo, TextReadError, 57},
      {ErrorWrongPassword, TextWrongPassword, 32001},
      {ErrorNoPassword, TextNoPassword, 32002},
      {ErrorFormat, TextFormatError, 32003},
      {ErrorFileNotFound, TextFileNotFound, 32004},
      {ErrorOutputFile, "Couldn't open output file!(error 13: Permission denied)", 32005},
  };
  CKolvaneCtrl control;
  // One control serves all cases, so raising an error must not prevent the next one from being
  // raised.
  for (const Case& c : cases)
    ExpectError([&] { ControlTestAccess::ThrowError(control, c.code, c.description); }, c.code,
                platform::AnsiToText(c.description), c.number, c.description);
}

}  // namespace
}  // namespace kolvane
