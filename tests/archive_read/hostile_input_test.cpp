// Damaged and hostile archives: every failure is a result code, nothing reads out of bounds,
// nothing loops.
#include <gtest/gtest.h>

#include "archive/zip_format.h"
#include "archive_read/handmade_archive.h"
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {
namespace {

namespace zf = kolvane::zipformat;

// Walks every entry and reads its data with and without a password; the number of entries
// reached.
int ReadEverything(ArchiveReader* reader) {
  int reached = 0;
  if (GoToFirstEntry(reader) != Ok) return reached;
  do {
    ++reached;
    ReadCurrent(reader, nullptr, 4096);
    ReadCurrent(reader, "pw", 4096);
  } while (GoToNextEntry(reader, nullptr) == Ok);
  return reached;
}

HandmadeArchive Sample() {
  return MakeArchive({{.name = "stored.txt", .content = "stored content", .comment = "note"},
                      {.name = "deflated.txt", .content = SampleText(3000), .method = 8},
                      {.name = "secret", .content = "hidden", .method = 8, .password = "pw"}},
                     "comment");
}

class HostileInputTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Cut at any length, the archive loses its end record (or the comment it announces).
TEST_F(HostileInputTest, TruncatedAnywhere) {
  std::string bytes = Sample().bytes;
  for (size_t length = 0; length < bytes.size(); ++length) {
    ArchiveReader* reader = OpenArchiveBytes(dir_, bytes.substr(0, length));
    EXPECT_EQ(reader, nullptr) << length;
    if (reader != nullptr) ArchiveReader::Close(reader);
  }
}

// Data cut off while directory and end record stay: the entries fail to read, none
// succeeds with short data.
TEST_F(HostileInputTest, DataCutOutOfTheMiddle) {
  HandmadeArchive archive = Sample();
  uint32_t cutFrom = archive.localOffsets[1] + 40;
  uint32_t cutLength = 100;
  std::string bytes = archive.bytes.substr(0, cutFrom) + archive.bytes.substr(cutFrom + cutLength);
  uint32_t endRecord = archive.endRecordOffset - cutLength;
  Patch32(bytes, endRecord + zf::endrecord::DirectoryOffset,
          archive.centralOffsets[0] - cutLength);
  ArchiveReader* reader = OpenArchiveBytes(dir_, bytes);
  ASSERT_NE(reader, nullptr);
  ReaderCloser closer(reader);
  EXPECT_EQ(ReadNamed(reader, "stored.txt", nullptr).data, "stored content");
  // Its claimed data now reaches into the directory, which moved 100 bytes nearer.
  EXPECT_EQ(ReadNamed(reader, "deflated.txt", nullptr).open, BadArchive);
  // The third local header now lies 100 bytes further than its record says.
  EXPECT_EQ(ReadNamed(reader, "secret", "pw").open, BadArchive);
}

// Fields that point outside the file, or announce more than is there. Lengths that take a
// record past the directory's end make the directory disagree with the entry count: the
// archive is refused at once.
TEST_F(HostileInputTest, LengthsPointingPastTheEnd) {
  const struct {
    const char* label;
    uint32_t entry;
    uint32_t field;
    uint32_t value;
    bool wide;
    int reached;  // entries the walk gets to; -1: the archive is not opened
  } cases[] = {
      {"name length", 0, zf::central::NameLength, 0xffff, false, -1},
      {"extra length", 1, zf::central::ExtraLength, 0xffff, false, -1},
      {"comment length", 2, zf::central::CommentLength, 0xfff0, false, -1},
      {"local header offset", 1, zf::central::LocalHeaderOffset, 0xfffffff0, true, 3},
      {"compressed size", 0, zf::central::CompressedSize, 0xffffffff, true, 3},
      {"uncompressed size", 1, zf::central::UncompressedSize, 0xffffffff, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HandmadeArchive archive = Sample();
    uint32_t at = archive.centralOffsets[c.entry] + c.field;
    if (c.wide)
      Patch32(archive.bytes, at, c.value);
    else
      Patch16(archive.bytes, at, c.value);
    ArchiveReader* reader = OpenArchiveBytes(dir_, archive.bytes);
    if (c.reached < 0) {
      EXPECT_EQ(reader, nullptr);
      continue;
    }
    ASSERT_NE(reader, nullptr);
    ReaderCloser closer(reader);
    EXPECT_EQ(ReadEverything(reader), c.reached);
  }
}

// The end record's count must agree with the directory walked by its size: an archive that
// claims more entries than it holds, or fewer (which would hide the rest), or whose records
// break off, is refused instead of being shown in part.
TEST_F(HostileInputTest, CountAndDirectoryMustAgree) {
  const HandmadeArchive sample = Sample();
  auto withCount = [&](uint32_t count) {
    std::string bytes = sample.bytes;
    for (uint32_t field : {zf::endrecord::EntriesOnDisk, zf::endrecord::TotalEntries})
      Patch16(bytes, sample.endRecordOffset + field, count);
    return bytes;
  };
  auto withSignature = [&](size_t entry, uint32_t signature) {
    std::string bytes = sample.bytes;
    Patch32(bytes, sample.centralOffsets[entry], signature);
    return bytes;
  };
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"more entries claimed", withCount(4)},
      {"65,535 entries claimed", withCount(0xffff)},
      {"fewer entries claimed", withCount(2)},
      {"no entries claimed", withCount(0)},
      {"second record's signature damaged", withSignature(1, zf::LocalHeaderSignature)},
      {"first record's signature damaged", withSignature(0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenArchiveBytes(dir_, c.bytes), nullptr) << c.label;
  ArchiveReader* reader = OpenArchiveBytes(dir_, sample.bytes);
  ASSERT_NE(reader, nullptr);
  ReaderCloser closer(reader);
  EXPECT_EQ(ReadEverything(reader), 3);
}

std::string U64(uint64_t value) {
  std::string bytes(8, '\0');
  zf::PutU64(reinterpret_cast<unsigned char*>(bytes.data()), value);
  return bytes;
}

// One stored entry whose central record (and, where given, local header) keeps both sizes
// in a ZIP64 block.
std::string Zip64Entry(const std::string& centralBlock, const std::string& localBlock = "") {
  RawEntry entry("z", "zip64 data");
  entry.centralExtra = centralBlock;
  entry.localExtra = localBlock;
  RawZip zip = BuildRawZipParts({entry, {"after", "after data"}}, {});
  const uint32_t fields[] = {zf::central::CompressedSize, zf::central::UncompressedSize};
  for (uint32_t field : fields) Patch32(zip.bytes, zip.centralOffsets[0] + field, 0xffffffff);
  if (!localBlock.empty())
    for (uint32_t field : {zf::local::CompressedSize, zf::local::UncompressedSize})
      Patch32(zip.bytes, zip.localOffsets[0] + field, 0xffffffff);
  return zip.bytes;
}

// ZIP64 blocks that cannot be trusted: a record whose block cannot be read refuses the
// archive (opened, it would show the directory in part); otherwise the entry's data fails,
// the other entry still reads, and nothing reads past a buffer.
TEST_F(HostileInputTest, Zip64BlocksThatCannotBeTrusted) {
  const std::string header = std::string("\x01\x00\x10\x00", 4);
  const std::string truth = header + U64(10) + U64(10);
  const uint64_t past = 1ull << 40;
  const struct {
    const char* label;
    std::string bytes;
    bool opens;        // the record reads, and with it the archive opens
    bool dataReads;    // the entry's data comes out whole and checked
  } cases[] = {
      {"true values", Zip64Entry(truth), true, true},
      {"true values, local block too", Zip64Entry(truth, truth), true, true},
      {"one value for two marked fields", Zip64Entry(std::string("\x01\x00\x08\x00", 4) + U64(10)),
       false, false},
      {"a value of 2^63", Zip64Entry(header + U64(1ull << 63) + U64(10)), false, false},
      {"sizes past the file", Zip64Entry(header + U64(past) + U64(past)), true, false},
      {"local block disagrees", Zip64Entry(truth, header + U64(10) + U64(11)), true, false},
      {"block runs past the extra field", Zip64Entry(std::string("\x01\x00\x40\x00", 4) + U64(10)),
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArchiveReader* reader = OpenArchiveBytes(dir_, c.bytes);
    EXPECT_EQ(reader != nullptr, c.opens);
    if (reader == nullptr) continue;
    ReaderCloser closer(reader);
    EntryInfo info;
    EXPECT_EQ(GetCurrentEntryInfo(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0), Ok);
    ReadOutcome outcome = ReadCurrent(reader, nullptr);
    const bool whole = outcome.open == Ok && outcome.lastRead == 0 && outcome.close == Ok &&
                       outcome.data == "zip64 data";
    EXPECT_EQ(whole, c.dataReads);
    ASSERT_EQ(GoToEntryNumber(reader, 1, nullptr), Ok);
    EXPECT_EQ(ReadCurrent(reader, nullptr).data, "after data");
  }
}

// Every byte overwritten in turn with a few values: whatever the reader makes of it, it
// ends and stays within its buffers (the sanitizer build checks the latter).
TEST_F(HostileInputTest, EveryByteDamaged) {
  std::string bytes = Sample().bytes;
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (char value : {'\0', '\x7f', '\xff'}) {
      std::string damaged = bytes;
      damaged[at] = value;
      ArchiveReader* reader = OpenArchiveBytes(dir_, damaged);
      if (reader == nullptr) continue;
      EXPECT_LE(ReadEverything(reader), 3) << at;
      ArchiveReader::Close(reader);
    }
  }
}

}  // namespace
}  // namespace kolvane::testing
