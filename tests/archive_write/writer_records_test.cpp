// The bytes the writer puts in each field of the local header, the central record and the
// end record, and the layout of a finished archive.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/zip_format.h"
#include "archive_write/writer_fixture.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

namespace zf = zipformat;

// Writes small archives into a temporary folder and checks them in two ways. For layout, a test
// loads the finished file as a string and reads fields through At and the zipformat offsets,
// working out where the next record starts from sizes already read, so one wrong size also upsets
// the checks after it. For content, ReadBack opens the archive again and its entries are compared
// with the planned ones. WriteArchive does a whole run in one call, while tests of the call order
// drive ArchiveWriter themselves from Open to Close. DosDatePacking needs no archive. At checks no
// bounds, so offsets must lie inside the string.
const unsigned char* At(const std::string& bytes, size_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// Unpacks a raw deflate stream in a single call and returns as many bytes as came out, so a result
// that is too short or too long fails the caller's comparison. A failed expectation does not leave
// the function, so inflateEnd still runs.
std::string InflateRaw(const std::string& compressed, size_t expectedSize) {
  // One byte more than expected: a stream that yields 50,001 bytes instead of 50,000 then shows
  // its surplus in total_out rather than being cut to a matching length. It also keeps the buffer
  // non-empty when expectedSize is 0.
  std::string out(expectedSize + 1, '\0');
  z_stream stream{};
  // Negative window bits tell zlib to expect neither its own header nor a checksum, which is how a
  // ZIP entry holds deflate data.
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u);  // the stream ends exactly where the entry ends
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// With no entries the file is the 22-byte end record plus the comment: 22, 22 and 40 bytes in the
// three rounds. The rounds share one path, so the exact size also shows that nothing is appended
// to the previous archive.
TEST(WriterRecords, EmptyArchiveIsTheEndRecordAlone) {
  TempDir dir;
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // compile. Null and an empty comment must give the same file.
  for (const char* comment : {static_cast<const char*>(nullptr), "", "an archive comment"}) {
    std::string path = dir.File("empty.zip");
    WriteOutcome outcome = WriteArchive(path, {}, comment);
    ASSERT_EQ(outcome.close, Ok);
    std::string bytes = ReadFileBytes(path);
    std::string text = comment ? comment : "";
    ASSERT_EQ(bytes.size(), 22 + text.size());
    EXPECT_EQ(zf::GetU32(At(bytes, zf::endrecord::Signature)), zf::EndRecordSignature);
    for (uint32_t field : {zf::endrecord::DiskNumber, zf::endrecord::DirectoryDisk,
                           zf::endrecord::EntriesOnDisk, zf::endrecord::TotalEntries})
      EXPECT_EQ(zf::GetU16(At(bytes, field)), 0u);
    EXPECT_EQ(zf::GetU32(At(bytes, zf::endrecord::DirectorySize)), 0u);
    EXPECT_EQ(zf::GetU32(At(bytes, zf::endrecord::DirectoryOffset)), 0u);
    EXPECT_EQ(zf::GetU16(At(bytes, zf::endrecord::CommentLength)), text.size());
    EXPECT_EQ(bytes.substr(22), text);
  }
}

TEST(WriterRecords, FieldsOfOneDeflatedEntry) {
  TempDir dir;
  std::string path = dir.File("one.zip");
  std::string data = SampleText(50000);
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->OpenEntry({.name = "docs/readme.txt",
                               .time = SampleTime(),
                               .internalAttributes = 0x12345,
                               .externalAttributes = 0x80000021,
                               .comment = "entry note",
                               .method = 8,
                               .level = 9}),
            Ok);
  // Two uneven writes make one entry: the CRC and the uncompressed size must cover all 50,000
  // bytes, not just the 30,000 of the last call.
  ASSERT_EQ(writer->WriteEntryData(data.data(), 20000), Ok);
  ASSERT_EQ(writer->WriteEntryData(data.data() + 20000, 30000), Ok);
  ASSERT_EQ(writer->CloseEntry(), Ok);
  EXPECT_EQ(writer->EntriesWritten(), 1u);
  ASSERT_EQ(ArchiveWriter::Close(writer, "archive note"), Ok);

  std::string bytes = ReadFileBytes(path);
  const std::string name = "docs/readme.txt";
  const uint32_t crc = Crc32Of(data);
  // The local header stands before the data yet holds the CRC and both sizes, which are known only
  // after the last write. They must have been filled in by the time Close returns.
  const unsigned char* local = At(bytes, 0);
  EXPECT_EQ(zf::GetU32(local + zf::local::Signature), zf::LocalHeaderSignature);
  EXPECT_EQ(zf::GetU16(local + zf::local::VersionNeeded), 20u);
  // Level 9 sets 2 here, the deflate option bits for maximum compression. An exact match also
  // rules out bit 3, which would move the CRC and sizes behind the data.
  EXPECT_EQ(zf::GetU16(local + zf::local::Flags), 2u);
  EXPECT_EQ(zf::GetU16(local + zf::local::Method), 8u);
  // 2004-03-15 13:45:58 packed: the time is 13<<11 | 45<<5 | 58/2 = 0x6DBD, the date
  // (2004-1980)<<9 | 3<<5 | 15 = 0x306F.
  EXPECT_EQ(zf::GetU16(local + zf::local::DosTime), 0x6DBDu);
  EXPECT_EQ(zf::GetU16(local + zf::local::DosDate), 0x306Fu);
  EXPECT_EQ(zf::GetU32(local + zf::local::Crc), crc);
  EXPECT_EQ(zf::GetU32(local + zf::local::UncompressedSize), data.size());
  EXPECT_EQ(zf::GetU16(local + zf::local::NameLength), name.size());
  EXPECT_EQ(zf::GetU16(local + zf::local::ExtraLength), 0u);
  EXPECT_EQ(bytes.substr(30, name.size()), name);
  const uint32_t compressedSize = zf::GetU32(local + zf::local::CompressedSize);
  // 30 fixed bytes and the 15-byte name put the data at offset 45. This holds because the extra
  // length was found to be 0.
  const size_t dataStart = 30 + name.size();
  EXPECT_EQ(InflateRaw(bytes.substr(dataStart, compressedSize), data.size()), data);

  // The central directory follows the entry directly.
  const size_t directoryOffset = dataStart + compressedSize;
  // The central record describes the entry a second time, so the fields it shares with the local
  // header must carry the same values.
  const unsigned char* central = At(bytes, directoryOffset);
  EXPECT_EQ(zf::GetU32(central + zf::central::Signature), zf::CentralRecordSignature);
  EXPECT_EQ(zf::GetU16(central + zf::central::VersionMadeBy), 0u);
  EXPECT_EQ(zf::GetU16(central + zf::central::VersionNeeded), 20u);
  EXPECT_EQ(zf::GetU16(central + zf::central::Flags), 2u);
  EXPECT_EQ(zf::GetU16(central + zf::central::Method), 8u);
  EXPECT_EQ(zf::GetU16(central + zf::central::DosTime), 0x6DBDu);
  EXPECT_EQ(zf::GetU16(central + zf::central::DosDate), 0x306Fu);
  EXPECT_EQ(zf::GetU32(central + zf::central::Crc), crc);
  EXPECT_EQ(zf::GetU32(central + zf::central::CompressedSize), compressedSize);
  EXPECT_EQ(zf::GetU32(central + zf::central::UncompressedSize), data.size());
  EXPECT_EQ(zf::GetU16(central + zf::central::NameLength), name.size());
  EXPECT_EQ(zf::GetU16(central + zf::central::ExtraLength), 0u);
  EXPECT_EQ(zf::GetU16(central + zf::central::CommentLength), 10u);
  EXPECT_EQ(zf::GetU16(central + zf::central::DiskNumberStart), 0u);
  // This field is 16 bits wide, so 0x12345 is stored as 0x2345. The external attributes have 32
  // bits and keep 0x80000021 whole, top bit included.
  EXPECT_EQ(zf::GetU16(central + zf::central::InternalAttributes), 0x2345u);
  EXPECT_EQ(zf::GetU32(central + zf::central::ExternalAttributes), 0x80000021u);
  EXPECT_EQ(zf::GetU32(central + zf::central::LocalHeaderOffset), 0u);
  EXPECT_EQ(bytes.substr(directoryOffset + 46, name.size() + 10), name + "entry note");

  // The directory is 46 + 15 + 10 = 71 bytes here: fixed part, name, comment. The end record must
  // give that length and the offset where the central record was found.
  const size_t endOffset = directoryOffset + 46 + name.size() + 10;
  const unsigned char* end = At(bytes, endOffset);
  EXPECT_EQ(zf::GetU32(end + zf::endrecord::Signature), zf::EndRecordSignature);
  EXPECT_EQ(zf::GetU16(end + zf::endrecord::EntriesOnDisk), 1u);
  EXPECT_EQ(zf::GetU16(end + zf::endrecord::TotalEntries), 1u);
  EXPECT_EQ(zf::GetU32(end + zf::endrecord::DirectorySize), endOffset - directoryOffset);
  EXPECT_EQ(zf::GetU32(end + zf::endrecord::DirectoryOffset), directoryOffset);
  EXPECT_EQ(zf::GetU16(end + zf::endrecord::CommentLength), 12u);
  EXPECT_EQ(bytes.substr(endOffset + 22), "archive note");
}

// Method 0 is combined with level 9 to show that the level leaves no trace: the flags stay 0, both
// sizes are equal and the input appears unchanged.
TEST(WriterRecords, StoredEntryHoldsTheBytesThemselves) {
  TempDir dir;
  std::string path = dir.File("stored.zip");
  std::string data = RandomBytes(40000, 7);  // more than one output buffer
  ASSERT_EQ(WriteArchive(path, {{"raw.bin", data, nullptr, 0, 9}}, nullptr).close, Ok);
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(zf::GetU16(At(bytes, zf::local::Flags)), 0u);  // no deflate option bits
  EXPECT_EQ(zf::GetU16(At(bytes, zf::local::Method)), 0u);
  EXPECT_EQ(zf::GetU32(At(bytes, zf::local::CompressedSize)), data.size());
  EXPECT_EQ(zf::GetU32(At(bytes, zf::local::UncompressedSize)), data.size());
  // The 7 is the length of "raw.bin", so the data starts at offset 37.
  EXPECT_EQ(bytes.substr(30 + 7, data.size()), data);
}

TEST(WriterRecords, FlagsFollowTheLevelAndMethodStaysDeflate) {
  TempDir dir;
  std::string path = dir.File("levels.zip");
  // Indexed by level: 1 gives 6, 2 gives 4, 8 and 9 give 2, and 0 and 3 to 7 give 0. Level 0 still
  // has to report method 8, since its data is wrapped in a deflate stream rather than stored bare.
  const uint32_t expectedFlags[10] = {0, 6, 4, 0, 0, 0, 0, 0, 2, 2};
  std::vector<PlannedEntry> entries;
  for (int level = 0; level <= 9; ++level)
    entries.push_back({"level" + std::to_string(level), SampleText(3000), nullptr, 8, level});
  ASSERT_EQ(WriteArchive(path, entries, nullptr).close, Ok);
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 10u);
  for (int level = 0; level <= 9; ++level) {
    const ReadBackEntry& entry = archive.entries[level];
    EXPECT_EQ(entry.info.flags, expectedFlags[level]) << "level " << level;
    EXPECT_EQ(entry.info.compressionMethod, 8u);
    EXPECT_EQ(entry.data, entries[level].data);
    EXPECT_EQ(entry.close, Ok);
  }
}

// Deflate needs an end marker even for no data, so the compressed size is small but not 0, while
// the uncompressed size and the CRC of zero bytes are both 0.
TEST(WriterRecords, EmptyDeflatedEntryGetsAShortStream) {
  TempDir dir;
  std::string path = dir.File("zero.zip");
  ASSERT_EQ(WriteArchive(path, {{"nothing", ""}}, nullptr).close, Ok);
  std::string bytes = ReadFileBytes(path);
  EXPECT_GT(zf::GetU32(At(bytes, zf::local::CompressedSize)), 0u);
  EXPECT_LE(zf::GetU32(At(bytes, zf::local::CompressedSize)), 4u);
  EXPECT_EQ(zf::GetU32(At(bytes, zf::local::UncompressedSize)), 0u);
  EXPECT_EQ(zf::GetU32(At(bytes, zf::local::Crc)), 0u);
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].data, "");
  EXPECT_EQ(archive.entries[0].close, Ok);
}

// Packing puts the date in the upper 16 bits and the time in the lower. The rows cover the first
// and last years that 7 bits can count from 1980, 1980 and 2107, and a year given as 104, which
// packs like 2004.
TEST(WriterRecords, DosDatePacking) {
  struct Case {
    int year, month, day, hour, minute, second;
    uint32_t packed;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {2004, 3, 15, 13, 45, 58, 0x306F6DBD},
      {104, 3, 15, 13, 45, 59, 0x306F6DBD},  // years since 1900; odd seconds round down
      {2107, 12, 31, 23, 59, 58, 0xFF9FBF7D},
  };
  for (const Case& c : cases) {
    CalendarTime time;
    time.year = c.year;
    time.month = c.month;
    time.day = c.day;
    time.hour = c.hour;
    time.minute = c.minute;
    time.second = c.second;
    EXPECT_EQ(EntryTimeToDosDate(time), c.packed) << c.year;
    CalendarTime back = DosDateToEntryTime(c.packed);
    // Unpacking yields a full year, so 104 comes back as 2004 and not as it was passed in.
    EXPECT_EQ(back.year, c.year < 1980 ? c.year + 1900 : c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
    // Seconds are kept in units of two: 59 is stored as 29 and read back as 58.
    EXPECT_EQ(back.second, c.second & ~1);
  }
}

TEST(WriterRecords, OpeningAnEntryClosesTheOneStillOpen) {
  TempDir dir;
  std::string path = dir.File("chain.zip");
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->OpenEntry({.name = "first", .time = SampleTime(), .method = 8, .level = 6}),
            Ok);
  ASSERT_EQ(writer->WriteEntryData("one", 3), Ok);
  ASSERT_EQ(writer->OpenEntry({.name = "second", .time = SampleTime(), .method = 0, .level = 0}),
            Ok);
  // "second" is open but not counted yet; the count of 1 shows that opening it finished "first".
  EXPECT_EQ(writer->EntriesWritten(), 1u);
  ASSERT_EQ(writer->WriteEntryData("two", 3), Ok);
  ASSERT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);  // closes "second" too
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[0].data, "one");
  EXPECT_EQ(archive.entries[1].data, "two");
}

// Reads 150 entries back in the order written, with a comment on every third one. The planned null
// comments must come back as empty strings.
TEST(WriterRecords, DirectoryOfManyEntriesIsContiguousAndInOrder) {
  TempDir dir;
  std::string path = dir.File("many.zip");
  std::vector<PlannedEntry> entries;
  for (int i = 0; i < 150; ++i) {
    std::string name = "a/rather/long/folder/name/to/fill/blocks/entry_" + std::to_string(i) + ".txt";
    entries.push_back({name, "content of " + name, i % 3 == 0 ? "with a comment" : nullptr});
  }
  ASSERT_EQ(WriteArchive(path, entries, "many").close, Ok);
  ReadBackArchive archive = ReadBack(path);
  ASSERT_TRUE(archive.opened);
  EXPECT_EQ(archive.entryCount, 150u);
  EXPECT_EQ(archive.comment, "many");
  ASSERT_EQ(archive.entries.size(), 150u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(archive.entries[i].name, entries[i].name);
    EXPECT_EQ(archive.entries[i].comment, entries[i].comment ? entries[i].comment : "");
    EXPECT_EQ(archive.entries[i].data, entries[i].data);
    EXPECT_EQ(archive.entries[i].close, Ok);
  }
  // The end record's size covers exactly the records, which span several 4,080-byte blocks.
  std::string bytes = ReadFileBytes(path);
  // The end record is found from the back of the file: 22 fixed bytes plus the 4 of "many".
  size_t end = bytes.size() - 22 - 4;
  uint32_t size = zf::GetU32(At(bytes, end + zf::endrecord::DirectorySize));
  uint32_t offset = zf::GetU32(At(bytes, end + zf::endrecord::DirectoryOffset));
  // Names have 52 to 54 characters, so each record takes at least 46 + 52 = 98 bytes and 150 of
  // them at least 14,700, above the 12,240 of three blocks.
  EXPECT_GT(size, 3 * 4080u);
  // The directory must end exactly where the end record starts, with no gap or padding between
  // them.
  EXPECT_EQ(offset + size, end);
}

// Marked entries also say they were made on NTFS (same attribute bits as MS-DOS), because
// readers decode names from an MS-DOS host through the DOS code page despite the flag.
// POSIX stores a name's bytes as they are and marks those that are UTF-8; Windows stores in
// its ANSI code page (1252 under Wine) what that holds and marks the rest, stored as UTF-8.
TEST(WriterRecords, NamesAreMarkedUtf8WhenTheyAreStoredSo) {
  TempDir dir;
  std::string path = dir.File("names.zip");
  // The literal for the second name is split because a hex escape takes in all hex digits that
  // follow, and the "e" after \x9f is one.
  std::vector<PlannedEntry> entries = {
      {"plain.txt", "a"},
      {"gr\xc3\xbc\xc3\x9f" "e.txt", "b"},        // "grüße.txt"
      {"latin1-\xe9t\xe9.txt", "c"},              // not UTF-8
      {"note.txt", "d", "caf\xc3\xa9"},           // the comment counts too
      {"\xe6\x97\xa5.txt", "e"},                  // "日.txt", beyond code page 1252
  };
  ASSERT_EQ(WriteArchive(path, entries, nullptr).close, Ok);
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 5u);
  struct Stored {
    bool utf8;
    std::string name;
  };
  const bool posix = platform::StoresTextAsIs();
  // Rows match the entries by position. "note.txt" is plain ASCII, so its mark comes from the
  // comment alone: its bytes are UTF-8 on POSIX, while code page 1252 can hold the accented letter
  // on Windows.
  const Stored expected[] = {
      {false, "plain.txt"},
      {posix, posix ? entries[1].name : "gr\xfc\xdf" "e.txt"},
      {!posix, entries[2].name},  // Windows keeps bytes no code page reads, marked
      {posix, "note.txt"},
      {true, entries[4].name},
  };
  for (size_t i = 0; i < 5; ++i) {
    // Flag and host must change together: a marked entry has 0x0A00 as its version made by, an
    // unmarked one 0.
    const uint32_t flag = expected[i].utf8 ? FlagUtf8Text : 0;
    EXPECT_EQ(archive.entries[i].info.flags & FlagUtf8Text, flag) << i;
    EXPECT_EQ(archive.entries[i].info.versionMadeBy, flag ? 0x0A00u : 0u) << i;
    EXPECT_EQ(archive.entries[i].name, expected[i].name) << i;
  }
}

}  // namespace
}  // namespace kolvane::testing
