// The archive session's states and GoToEntry's walk over the directory.
#include <gtest/gtest.h>

#include "control/control_test_access.h"
#include "platform/platform.h"
#include "support/raw_zip.h"
#include "support/program_output.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using Access = ControlTestAccess;
using testing::BuildRawZip;
using testing::RawEntry;
using testing::TempDir;

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

// An archive of five stored entries e0..e4, entry i holding i + 1 bytes.
std::string FiveEntries() {
  std::vector<RawEntry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back({std::string("e").append(std::to_string(i)), std::string(i + 1, 'x')});
  return BuildRawZip(entries);
}

class Session : public ::testing::Test {
 protected:
  std::string Archive(const std::string& name, const std::string& bytes) {
    std::string path = folder.File(name);
    testing::WriteFileBytes(path, bytes);
    return path;
  }
  TempDir folder;
  CKolvaneCtrl control;
};

TEST_F(Session, GoToEntryStepsForwardAndRestartsOnlyToGoBack) {
  control.OpenZip(T(Archive("five.zip", FiveEntries())));
  EXPECT_EQ(control.FileCount(), 5);
  EXPECT_EQ(control.Filename(0), u"e0");
  EXPECT_EQ(control.Filename(3), u"e3");
  EXPECT_EQ(Access::SessionOf(control).CurrentEntry(), 3);
  EXPECT_EQ(control.FileSize(3), 4);  // the same entry, no step
  EXPECT_EQ(control.FileSize(2), 3);  // backwards: from the first entry
  EXPECT_EQ(Access::SessionOf(control).CurrentEntry(), 2);

  // At or beyond the count, and any negative number, leave the last entry current.
  for (int32_t rec : {5, 6, 1000, -1, INT32_MIN}) {
    control.Filename(0);
    EXPECT_EQ(control.FileSize(rec), 5) << rec;
    EXPECT_EQ(Access::SessionOf(control).CurrentEntry(), 4) << rec;
  }
  EXPECT_EQ(control.Filename(1), u"e1");
}

TEST_F(Session, OpenZipReplacesTheReaderButKeepsAnArchiveBeingCreated) {
  const std::string first = Archive("first.zip", BuildRawZip({{"one", "1"}}));
  const std::string second = Archive("second.zip", BuildRawZip({{"two", "2"}, {"three", "3"}}));
  control.OpenZip(T(first));
  control.Filename(0);
  control.OpenZip(T(second));
  EXPECT_EQ(control.FileCount(), 2);
  EXPECT_EQ(Access::SessionOf(control).Path(), second);

  // Reading and creating at once; OpenZip then closes both before it opens.
  const std::string created = folder.File("created.zip");
  control.CreateZip(T(created), u"kept comment");
  EXPECT_NE(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_EQ(Access::SessionOf(control).Path(), created);
  EXPECT_EQ(control.FileCount(), 2);  // still the archive open for reading
  control.OpenZip(T(first));
  EXPECT_EQ(Access::SessionOf(control).Writer(), nullptr);
  EXPECT_EQ(testing::ReadFileBytes(created).substr(22), "kept comment");

  // Creating only: OpenZip adds a reader and the later Close finishes the archive.
  const std::string another = folder.File("another.zip");
  control.Close();
  control.CreateZip(T(another), u"late");
  control.OpenZip(T(second));
  EXPECT_NE(Access::SessionOf(control).Writer(), nullptr);
  EXPECT_NE(Access::SessionOf(control).Reader(), nullptr);
  EXPECT_EQ(control.Close(), 0);
  EXPECT_EQ(testing::ReadFileBytes(another).substr(22), "late");
  EXPECT_EQ(control.Close(), 0);
  EXPECT_EQ(Access::SessionOf(control).Path(), "");
  EXPECT_EQ(Access::SessionOf(control).Comment(), "late");  // Close keeps the comment
}

// The new archive is written beside the old one and takes its place at Close, so that a
// failure or a crash before then leaves the old archive.
TEST_F(Session, CreateZipReplacesTheFileAtCloseWithTheEndRecordAndComment) {
  const std::string path = Archive("old.zip", FiveEntries());
  const std::string before = testing::ReadFileBytes(path);
  control.CreateZip(T(path), u"hello");
  EXPECT_EQ(testing::ReadFileBytes(path), before);
  control.Close();
  EXPECT_EQ(testing::ReadFileBytes(path).size(), 22u + 5);
  // The reader takes an end record at the start of the file as an archive without entries.
  control.OpenZip(T(path));
  EXPECT_EQ(control.FileCount(), 0);
  EXPECT_EQ(control.GlobalComment(), u"hello");
  EXPECT_EQ(control.Filename(0), u"");
}

TEST_F(Session, CreateZipDoesNotTruncateTheArchiveOpenForReading) {
  const std::string path = Archive("busy.zip", FiveEntries());
  const std::string before = testing::ReadFileBytes(path);
  control.OpenZip(T(path));
  control.CreateZip(T(path), u"");
  EXPECT_EQ(testing::ReadFileBytes(path), before);
  EXPECT_EQ(control.Filename(4), u"e4");
}

TEST_F(Session, DestructionFinishesAnArchiveBeingCreated) {
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string path = folder.File("released.zip");
  {
    CKolvaneCtrl released;
    released.CreateZip(T(path), u"made by a control that was released");
  }
  std::string comment;
  ASSERT_EQ(testing::RunProgram({"python3", "-c",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "sys.stdout.write(z.comment.decode() + str(len(z.namelist())))",
                                 path},
                                &comment),
            0);
  EXPECT_EQ(comment, "made by a control that was released0");
}

// The directory is read whole when the archive opens and every record is checked then: a
// record damaged on disk afterwards still reads as it was when the archive opened, so that
// the entries seen are always those of one archive.
TEST_F(Session, ARecordDamagedOnDiskAfterOpeningReadsAsItWas) {
  RawEntry first{"first", "1", 0x2ACF73CA, 1, 0x20, ""};
  RawEntry entry{"only", "1", 0x2ACF73CA, 1, 0x20, "c"};
  std::string bytes = BuildRawZip({first, entry});
  const std::string path = Archive("damaged.zip", bytes);
  control.OpenZip(T(path));
  bytes[bytes.rfind("PK\x01\x02")] = 'X';
  testing::WriteFileBytes(path, bytes);
  EXPECT_EQ(control.FileCount(), 2);
  EXPECT_EQ(control.Filename(1), u"only");
  EXPECT_EQ(control.FileSize(1), 1);
  EXPECT_EQ(control.FileSizeZ(1), 1);
  EXPECT_EQ(control.FileComment(1), u"c");
  EXPECT_EQ(control.FileAttribute(1), 0x20);
  control.Close();
  EXPECT_THROW(control.OpenZip(T(path)), AutomationError) << "damaged: not opened";
}

// A record whose ZIP64 block lacks the value it is marked to hold cannot be read: the
// archive is not opened, rather than shown with that entry blank.
TEST_F(Session, ARecordWithAnUnreadableZip64BlockIsNotOpened) {
  RawEntry entry{"only", "1", 0x2ACF73CA, 1, 0x20, "c"};
  entry.centralExtra = std::string("\x01\x00\x04\x00\x01\x00\x00\x00", 8);
  std::string bytes = BuildRawZip({entry});
  const size_t record = bytes.find("PK\x01\x02");
  bytes.replace(record + 20, 4, "\xff\xff\xff\xff");  // compressed size: see the ZIP64 block
  EXPECT_THROW(control.OpenZip(T(Archive("damaged.zip", bytes))), AutomationError);
}

// A damaged signature in the directory means the end record's count and the directory
// disagree: the archive is not opened, rather than shown with entries missing.
TEST_F(Session, ADirectoryThatDisagreesWithItsCountIsNotOpened) {
  std::string bytes = BuildRawZip({{"only", "1", 0x2ACF73CA, 1, 0x20, "c"}});
  bytes[bytes.find("PK\x01\x02")] = 'X';
  EXPECT_THROW(control.OpenZip(T(Archive("damaged.zip", bytes))), AutomationError);
}

}  // namespace
}  // namespace kolvane
