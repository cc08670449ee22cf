// Fields that other writers leave and the reader must not misread: a DOS date of 0, the older
// Unix time block, a comment that looks like a ZIP64 locator, and a data descriptor whose CRC-32
// differs from the directory's. Each archive is built byte by byte and read through the program.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

using testing::BuildRawZip;
using testing::RawEntry;

// Runs the program in UTC, so that DOS times and exact times print alike.
RunResult RunInUtc(const CliSandbox& box, const std::string& arguments) {
  RunResult result;
  result.status = box.Shell("TZ=UTC0 " + ShellQuote(ProgramPath()) + " " + arguments +
                            " > out.txt 2> err.txt");
  result.out = box.ReadFile("out.txt");
  result.err = box.ReadFile("err.txt");
  return result;
}

// The modification time of `name` in the sandbox, as UTC text.
std::string FileTimeOf(const CliSandbox& box, const std::string& name) {
  box.Shell("TZ=UTC0 date -r " + ShellQuote(name) + " '+%Y-%m-%d %H:%M:%S' > time.txt");
  std::string text = box.ReadFile("time.txt");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string U16(uint32_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
std::string U32(uint32_t v) { return U16(v & 0xffff) + U16(v >> 16); }

struct TimeCase {
  const char* what;
  uint32_t dos;
  std::string extra;  // both headers
  const char* expected;  // listed and given to the extracted file, UTC
};

TEST(CliFieldsTest, EntryTimesComeFromTheFieldsPeersRead) {
  // 0x5855: access time, then modification time (2021-03-04 05:06:07 UTC = 1614834367).
  const std::string oldUnix = U16(0x5855) + U16(8) + U32(1000000000) + U32(1614834367);
  const TimeCase cases[] = {
      {"DOS date zero, as Go's writer leaves it", 0, "", "1980-01-01 00:00:00"},
      {"DOS time of day without a date", 0x0000631f, "", "1980-01-01 00:00:00"},
      {"ordinary DOS time", 0x2ACF73CA, "", "2001-06-15 14:30:20"},
      {"older Unix block over the DOS time", 0x2ACF73CA, oldUnix, "2021-03-04 05:06:07"},
      {"older Unix block with uid and gid (local form)", 0x2ACF73CA,
       U16(0x5855) + U16(12) + U32(1000000000) + U32(1614834367) + U16(501) + U16(20),
       "2021-03-04 05:06:07"},
      {"older Unix block too short for its times", 0x2ACF73CA,
       U16(0x5855) + U16(4) + U32(1614834367), "2001-06-15 14:30:20"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CliSandbox box;
    RawEntry entry("file.txt", "content", c.dos);
    entry.localExtra = entry.centralExtra = c.extra;
    box.WriteFile("a.zip", BuildRawZip({entry}));
    RunResult listed = RunInUtc(box, "list a.zip");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(c.expected), std::string::npos) << listed.out;
    RunResult extracted = RunInUtc(box, "extract -d out a.zip");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(box.ReadFile("out/file.txt"), "content");
    EXPECT_EQ(FileTimeOf(box, "out/file.txt"), c.expected);
  }
}

// An entry comment ending 20 bytes before the end record with the locator's signature (Go's
// issue-12449 archive has one). Without a ZIP64 end record behind it, it is only a comment.
TEST(CliFieldsTest, ACommentThatLooksLikeALocatorLeavesTheArchiveReadable) {
  const std::string fake = "PK\x06\x07" + U32(0) + U32(0x55555555) + U32(0) + U32(0x5bc5a658);
  ASSERT_EQ(fake.size(), 20u);
  RawEntry entry("file.txt", "content");
  entry.comment = "note " + fake;
  CliSandbox box;
  box.WriteFile("a.zip", BuildRawZip({entry}));
  RunResult tested = RunInUtc(box, "test a.zip");
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  RunResult extracted = RunInUtc(box, "extract -d out a.zip");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(box.ReadFile("out/file.txt"), "content");

  // A real locator whose ZIP64 end record is missing still makes the archive damaged where
  // the 32-bit end record cannot stand on its own (its figures say "see the ZIP64 record").
  std::string marked = BuildRawZip({RawEntry("file.txt", "content")});
  const size_t end = marked.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  marked = marked.substr(0, end) + "PK\x06\x07" + U32(0) + U32(0) + U32(0) + U32(1) +
           marked.substr(end);
  testing::Patch32(marked, end + 20 + 16, 0xffffffff);  // directory offset: in the ZIP64 record
  box.WriteFile("b.zip", marked);
  EXPECT_NE(RunInUtc(box, "test b.zip").status, 0);
}

struct DescriptorCase {
  const char* what;
  bool signature;
  bool damageDescriptor;
  bool passes;
};

TEST(CliFieldsTest, TestReportsADataDescriptorWhoseCrcDiffers) {
  const DescriptorCase cases[] = {
      {"descriptor with signature, CRC as the directory's", true, false, true},
      {"descriptor without signature, CRC as the directory's", false, false, true},
      {"descriptor with signature, CRC differs", true, true, false},
      {"descriptor without signature, CRC differs", false, true, false},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.what);
    RawEntry entry("file.txt", "descriptor content");
    entry.descriptor = true;
    entry.descriptorSignature = c.signature;
    testing::RawZip zip = testing::BuildRawZipParts({entry, RawEntry("next.txt", "x")}, {});
    const size_t dataEnd = zip.localOffsets[0] + 30 + 8 + entry.data.size();
    if (c.damageDescriptor) {
      const size_t crcAt = dataEnd + (c.signature ? 4 : 0);
      testing::Patch32(zip.bytes, crcAt, testing::U32At(zip.bytes, crcAt) ^ 0x01000000);
    }
    CliSandbox box;
    box.WriteFile("a.zip", zip.bytes);
    RunResult tested = RunInUtc(box, "test a.zip");
    EXPECT_EQ(tested.status == 0, c.passes) << tested.out << tested.err;
    if (!c.passes) {
      EXPECT_NE((tested.out + tested.err).find("file.txt"), std::string::npos);
    }
    // Extraction keeps the data, as for any CRC-32 error, and says so.
    RunResult extracted = RunInUtc(box, "extract -d out a.zip");
    EXPECT_EQ(extracted.status == 0, c.passes) << extracted.err;
    EXPECT_EQ(box.ReadFile("out/file.txt"), entry.data);
  }
}

TEST(CliFieldsTest, AnEntryNeedingALaterVersionIsRefusedByName) {
  RawEntry tooNew("new.txt", "content");
  tooNew.versionNeeded = 120;
  RawEntry known("old.txt", "content");
  known.versionNeeded = 63;
  CliSandbox box;
  box.WriteFile("a.zip", BuildRawZip({tooNew, known}));
  RunResult extracted = RunInUtc(box, "extract -d out a.zip");
  EXPECT_NE(extracted.status, 0);
  EXPECT_NE(extracted.err.find("new.txt"), std::string::npos) << extracted.err;
  EXPECT_NE(extracted.err.find("needs version 12.0"), std::string::npos) << extracted.err;
  EXPECT_FALSE(box.Exists("out/new.txt"));
  EXPECT_EQ(box.ReadFile("out/old.txt"), "content");
}

}  // namespace
}  // namespace kolvane::cli_test
