// End record search, directory walk, entry information, lookup and archive comment.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/zip_format.h"
#include "archive_read/handmade_archive.h"
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {
namespace {

namespace zf = kolvane::zipformat;

class DirectoryTest : public ::testing::Test {
 protected:
  ArchiveReader* Open(const std::string& bytes) {
    ArchiveReader* reader = OpenArchiveBytes(dir_, bytes);
    if (reader != nullptr) opened_.push_back(reader);
    return reader;
  }
  ~DirectoryTest() override {
    for (ArchiveReader* reader : opened_) ArchiveReader::Close(reader);
  }

  HandmadeArchive ThreeEntries() {
    return MakeArchive({{.name = "first.txt", .content = "one", .comment = "c1", .extra = "XY12"},
                        {.name = "Second.TXT", .content = "two", .method = 8},
                        // UTF-8 and marked so: unmarked, Windows would read it in its code page.
                        {.name = "third/caf\xc3\xa9", .content = "three", .flags = 0x800}},
                       "archive comment");
  }

  TempDir dir_;
  std::vector<ArchiveReader*> opened_;
};

// An archive with no entries is an end record alone, at file position 0.
TEST_F(DirectoryTest, EmptyArchiveOpens) {
  ArchiveReader* reader = Open(MakeArchive({}, "just a comment").bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->globalInfo.entryCount, 0u);
  EXPECT_EQ(reader->prefixLength, 0u);
  EXPECT_FALSE(reader->currentValid);
  EXPECT_EQ(GoToNextEntry(reader, nullptr), EndOfList);
  EXPECT_EQ(LocateEntry(reader, "x", 0, nullptr), EndOfList);
  EXPECT_EQ(OpenCurrentEntry(reader, ""), ParameterError);
  char comment[64];
  EXPECT_EQ(GetGlobalComment(reader, comment, sizeof comment), 14);
  EXPECT_STREQ(comment, "just a comment");

  ArchiveReader* stubbed = Open("stub" + MakeArchive({}).bytes);
  ASSERT_NE(stubbed, nullptr);
  EXPECT_EQ(stubbed->prefixLength, 4u);
  EXPECT_FALSE(stubbed->currentValid);
}

TEST_F(DirectoryTest, FilesWithoutEndRecordDoNotOpen) {
  std::string empty = MakeArchive({}).bytes;
  for (const std::string& bytes :
       {std::string(), std::string("PK\5\6"), empty.substr(0, 21), std::string(100000, 'x')})
    EXPECT_EQ(Open(bytes), nullptr) << bytes.size();
  EXPECT_EQ(ArchiveReader::Open(dir_.File("missing.zip")), nullptr);
}

// The record with the longest comment starts 65,535 + 22 bytes before the end; one byte
// further back it is out of reach.
TEST_F(DirectoryTest, EndRecordSearchReachesTheLongestComment) {
  std::string longest = MakeArchive({{.name = "a", .content = "a"}}, std::string(65535, 'c')).bytes;
  ArchiveReader* reader = Open(longest);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->globalInfo.commentLength, 65535u);
  EXPECT_TRUE(reader->currentValid);
  EXPECT_EQ(Open(longest + "!"), nullptr);
}

TEST_F(DirectoryTest, SignatureInsideTheComment) {
  // A complete end record inside the comment is nearer the end, so it is the one taken.
  std::string fake = MakeArchive({}).bytes;
  ArchiveReader* reader = Open(MakeArchive({{.name = "a", .content = "a"}}, "x" + fake).bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->globalInfo.entryCount, 0u);
  // A bare signature with no room for a record after it is passed over.
  reader = Open(MakeArchive({{.name = "a", .content = "a"}}, "x PK\5\6 y").bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->globalInfo.entryCount, 1u);
  EXPECT_TRUE(reader->currentValid);
}

TEST_F(DirectoryTest, InvalidEndRecordsAreRefused) {
  const struct {
    const char* label;
    uint32_t field;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"disk number 1", zf::endrecord::DiskNumber, 1, false},
      {"directory on disk 1", zf::endrecord::DirectoryDisk, 1, false},
      {"entry counts differ", zf::endrecord::TotalEntries, 3, false},
      {"directory ends past the end record", zf::endrecord::DirectorySize, 0x1000, true},
      {"offset and size wrap around", zf::endrecord::DirectoryOffset, 0xffffffc0, true},
  };
  for (const auto& c : cases) {
    HandmadeArchive archive = MakeArchive({{.name = "a", .content = "a"}, {.name = "b"}});
    uint32_t at = archive.endRecordOffset + c.field;
    if (c.wide)
      Patch32(archive.bytes, at, c.value);
    else
      Patch16(archive.bytes, at, c.value);
    EXPECT_EQ(Open(archive.bytes), nullptr) << c.label;
  }
}

// Some writers put a ZIP64 end record and its locator between the central directory and the
// end record even when every 32-bit field holds its true value. The directory then ends where
// the ZIP64 end record starts; it is not taken for bytes in front of the archive. A locator
// without its record before it, one that points elsewhere, or a ZIP64 record whose figures
// disagree with the end record's leave the directory unknown: the archive is refused.
TEST_F(DirectoryTest, Zip64RecordsBeforeTheEndRecord) {
  HandmadeArchive archive = MakeArchive({{.name = "a", .content = "alpha"}, {.name = "b"}});
  const uint32_t directoryEnd = archive.endRecordOffset;
  const uint32_t directoryStart = archive.centralOffsets[0];
  auto zip64End = [&](uint32_t count, uint32_t size, uint32_t offset) {
    std::string record(56, '\0');
    Patch32(record, 0, 0x06064b50);
    Patch32(record, 4, 44);  // size of the rest of the record
    Patch32(record, 24, count);
    Patch32(record, 32, count);
    Patch32(record, 40, size);
    Patch32(record, 48, offset);
    return record;
  };
  auto locator = [](uint32_t recordOffset) {
    std::string bytes(20, '\0');
    Patch32(bytes, 0, 0x07064b50);
    Patch32(bytes, 8, recordOffset);  // where the ZIP64 end record starts
    Patch32(bytes, 16, 1);            // one disk
    return bytes;
  };
  const std::string tail = archive.bytes.substr(directoryEnd);
  const std::string head = archive.bytes.substr(0, directoryEnd);
  const std::string truth = zip64End(2, directoryEnd - directoryStart, directoryStart);

  ArchiveReader* reader = Open(head + truth + locator(directoryEnd) + tail);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->prefixLength, 0u);
  EXPECT_EQ(ReadNamed(reader, "a", nullptr).data, "alpha");
  EXPECT_EQ(ListEntries(reader).size(), 2u);

  const struct {
    const char* label;
    std::string bytes;
  } refused[] = {
      {"no ZIP64 record", head + std::string(56, 'x') + locator(directoryEnd) + tail},
      {"locator points elsewhere", head + truth + locator(directoryEnd - 8) + tail},
      {"count differs", head + zip64End(3, directoryEnd - directoryStart, directoryStart) +
                            locator(directoryEnd) + tail},
      {"size differs", head + zip64End(2, directoryEnd - directoryStart - 1, directoryStart) +
                           locator(directoryEnd) + tail},
  };
  for (const auto& c : refused) EXPECT_EQ(Open(c.bytes), nullptr) << c.label;
}

TEST_F(DirectoryTest, WalkReportsEveryEntry) {
  ArchiveReader* reader = Open(ThreeEntries().bytes);
  ASSERT_NE(reader, nullptr);
  GlobalInfo global;
  ASSERT_EQ(GetGlobalInfo(reader, &global), Ok);
  EXPECT_EQ(global.entryCount, 3u);
  EXPECT_EQ(global.commentLength, 15u);

  std::vector<ListedEntry> entries = ListEntries(reader);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "first.txt");
  EXPECT_EQ(entries[0].info.extraLength, 4u);
  EXPECT_EQ(entries[0].info.commentLength, 2u);
  EXPECT_EQ(entries[1].name, "Second.TXT");
  EXPECT_EQ(entries[1].info.compressionMethod, MethodDeflated);
  EXPECT_EQ(entries[1].info.uncompressedSize, 3u);
  EXPECT_EQ(entries[2].info.externalAttributes, 0x20u);
  EXPECT_EQ(entries[2].info.dosDateTime, 0x5a8c6000u);
  EXPECT_EQ(entries[2].info.entryTime.year, 2025);

  // The last step changes neither the entry nor the counter.
  int32_t counter = 2;
  EXPECT_EQ(GoToNextEntry(reader, &counter), EndOfList);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(reader->currentIndex, 2u);
  ASSERT_EQ(GoToFirstEntry(reader), Ok);
  EXPECT_EQ(GoToNextEntry(reader, &counter), Ok);
  EXPECT_EQ(counter, 3);
}

TEST_F(DirectoryTest, EntryInfoBuffers) {
  ArchiveReader* reader = Open(ThreeEntries().bytes);
  ASSERT_NE(reader, nullptr);
  char name[16];
  char extra[16];
  char comment[16];
  // A buffer of exactly the name's length gets no terminator; one byte more gets it.
  memset(name, '#', sizeof name);
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, name, 9, nullptr, 0, nullptr, 0), Ok);
  EXPECT_EQ(std::string(name, 10), "first.txt#");
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, name, 10, nullptr, 0, nullptr, 0), Ok);
  EXPECT_STREQ(name, "first.txt");
  // Parts skipped before a later one are stepped over; short buffers get the start.
  memset(comment, '#', sizeof comment);
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, nullptr, 0, nullptr, 0, comment, sizeof comment),
            Ok);
  EXPECT_STREQ(comment, "c1");
  memset(extra, '#', sizeof extra);
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, name, 3, extra, 2, comment, 1), Ok);
  EXPECT_EQ(std::string(name, 3), "fir");
  EXPECT_EQ(std::string(extra, 3), "XY#");
  EXPECT_EQ(comment[0], 'c');
}

TEST_F(DirectoryTest, GlobalCommentBuffers) {
  ArchiveReader* reader = Open(ThreeEntries().bytes);
  ASSERT_NE(reader, nullptr);
  char buffer[32];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetGlobalComment(reader, buffer, 7), 7);
  EXPECT_EQ(std::string(buffer, 8), "archive#");
  EXPECT_EQ(GetGlobalComment(reader, buffer, sizeof buffer), 15);
  EXPECT_STREQ(buffer, "archive comment");

  ArchiveReader* plain = Open(MakeArchive({{.name = "a"}}).bytes);
  ASSERT_NE(plain, nullptr);
  buffer[0] = '#';
  EXPECT_EQ(GetGlobalComment(plain, buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(DirectoryTest, LocateByName) {
  ArchiveReader* reader = Open(ThreeEntries().bytes);
  ASSERT_NE(reader, nullptr);
  const struct {
    const char* name;
    int caseSensitivity;
    bool found;
    uint32_t index;
  } cases[] = {
      {"Second.TXT", 1, true, 1},
      {"second.txt", 0, true, 1},
      {"SECOND.txt", 7, true, 1},
      {"second.txt", 1, false, 0},
      {"third/caf\xc3\xa9", 0, true, 2},
      {"THIRD/CAF\xc3\xa9", 0, true, 2},
      {"third/caf\xc3\x89", 0, false, 0},  // only ASCII letters fold
      {"first", 0, false, 0},
      {"first.txt.", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GoToFirstEntry(reader), Ok);
    int32_t counter = 0;
    EXPECT_EQ(LocateEntry(reader, c.name, c.caseSensitivity, &counter), c.found ? Ok : EndOfList);
    EXPECT_EQ(reader->currentIndex, c.index);
    EXPECT_EQ(counter, static_cast<int32_t>(c.index));
  }
}

// A failed lookup leaves the reader, its cached record and the counter as they were.
TEST_F(DirectoryTest, FailedLookupRestoresEverything) {
  ArchiveReader* reader = Open(ThreeEntries().bytes);
  ASSERT_NE(reader, nullptr);
  int32_t counter = 41;
  ASSERT_EQ(GoToNextEntry(reader, &counter), Ok);
  const uint32_t offset = reader->currentRecordOffset;
  EXPECT_EQ(LocateEntry(reader, "nothing", 0, &counter), EndOfList);
  EXPECT_EQ(counter, 42);
  EXPECT_EQ(reader->currentIndex, 1u);
  EXPECT_EQ(reader->currentRecordOffset, offset);
  EXPECT_EQ(reader->currentInfo.nameLength, 10u);
  char name[32];
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), Ok);
  EXPECT_STREQ(name, "Second.TXT");
  EXPECT_EQ(GoToNextEntry(reader, &counter), Ok);
  EXPECT_EQ(counter, 43);
}

// Among equal names the current entry wins, then the next one, then the first from the start.
TEST_F(DirectoryTest, LookupPrefersCurrentThenNext) {
  ArchiveReader* reader =
      Open(MakeArchive({{.name = "dup"}, {.name = "x"}, {.name = "dup"}, {.name = "DUP"}}).bytes);
  ASSERT_NE(reader, nullptr);
  int32_t counter = 0;
  ASSERT_EQ(GoToNextEntry(reader, &counter), Ok);
  ASSERT_EQ(GoToNextEntry(reader, &counter), Ok);
  EXPECT_EQ(LocateEntry(reader, "dup", 0, &counter), Ok);
  EXPECT_EQ(reader->currentIndex, 2u);
  ASSERT_EQ(GoToFirstEntry(reader), Ok);
  counter = 0;
  ASSERT_EQ(GoToNextEntry(reader, &counter), Ok);
  EXPECT_EQ(LocateEntry(reader, "DUP", 1, &counter), Ok);
  EXPECT_EQ(reader->currentIndex, 3u);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(LocateEntry(reader, "dup", 1, &counter), Ok);
  EXPECT_EQ(reader->currentIndex, 0u);
  EXPECT_EQ(counter, 0);
}

TEST_F(DirectoryTest, LongNames) {
  std::string name255(255, 'n');
  std::string name300(300, 'n');
  ArchiveReader* reader =
      Open(MakeArchive({{.name = name300, .content = "long"}, {.name = name255, .content = "ok"}})
               .bytes);
  ASSERT_NE(reader, nullptr);
  // A 300-byte name lists whole; its first 255 bytes do not match it.
  std::vector<ListedEntry> entries = ListEntries(reader);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, name300);
  EXPECT_EQ(ReadNamed(reader, name255, nullptr).data, "ok");
  EXPECT_EQ(reader->currentIndex, 1u);
  // Names of any length are found whole; a prefix of a longer name is not that name.
  int32_t counter = 1;
  EXPECT_EQ(LocateEntry(reader, name300.c_str(), 0, &counter), Ok);
  EXPECT_EQ(reader->currentIndex, 0u);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(LocateEntry(reader, std::string(256, 'n').c_str(), 0, &counter), EndOfList);
  EXPECT_EQ(LocateEntry(reader, std::string(301, 'n').c_str(), 0, &counter), EndOfList);
  EXPECT_EQ(reader->currentIndex, 0u);
}

TEST_F(DirectoryTest, CompareEntryNames) {
  EXPECT_EQ(CompareEntryNames("abc", "ABC", 0), 0);
  EXPECT_NE(CompareEntryNames("abc", "ABC", 1), 0);
  EXPECT_NE(CompareEntryNames("abc", "abcd", 0), 0);
  EXPECT_NE(CompareEntryNames("a[", "A{", 0), 0);  // 0x5b and 0x7b are not letters
  EXPECT_EQ(CompareEntryNames("", "", 1), 0);
}

TEST_F(DirectoryTest, NullReader) {
  GlobalInfo info;
  EXPECT_EQ(ArchiveReader::Close(nullptr), ParameterError);
  EXPECT_EQ(GetGlobalInfo(nullptr, &info), ParameterError);
  EXPECT_EQ(GoToFirstEntry(nullptr), ParameterError);
  EXPECT_EQ(GoToNextEntry(nullptr, nullptr), ParameterError);
  EXPECT_EQ(LocateEntry(nullptr, "a", 0, nullptr), ParameterError);
  EXPECT_EQ(GetGlobalComment(nullptr, nullptr, 0), ResultNumber(ParameterError));
  EntryInfo entry;
  EXPECT_EQ(GetCurrentEntryInfo(nullptr, &entry, nullptr, 0, nullptr, 0, nullptr, 0),
            ParameterError);
}

}  // namespace
}  // namespace kolvane::testing
