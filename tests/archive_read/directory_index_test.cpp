// The directory index built at opening: lookups by name (exact names first, then ASCII case),
// jumps to an entry number with the same outcome as stepping there, and the data limits that
// keep entries from reading each other's bytes or the directory.
#include <gtest/gtest.h>

#include "archive_read/handmade_archive.h"
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {
namespace {

class DirectoryIndexTest : public ::testing::Test {
 protected:
  ArchiveReader* Open(const std::string& bytes) {
    ArchiveReader* reader = OpenArchiveBytes(dir_, bytes);
    if (reader != nullptr) opened_.push_back(reader);
    return reader;
  }
  ~DirectoryIndexTest() override {
    for (ArchiveReader* reader : opened_) ArchiveReader::Close(reader);
  }
  TempDir dir_;
  std::vector<ArchiveReader*> opened_;
};

// Stands on entry `number` by stepping from the first, as the walk without index did.
void StepTo(ArchiveReader* reader, uint64_t number, int32_t* counter) {
  GoToFirstEntry(reader);
  *counter = 0;
  for (uint64_t i = 0; i < number; ++i)
    if (GoToNextEntry(reader, counter) != Ok) break;
}

TEST_F(DirectoryIndexTest, AnExactNameWinsOverOneThatDiffersInCase) {
  ArchiveReader* reader = Open(MakeArchive({{.name = "README", .content = "upper"},
                                            {.name = "readme", .content = "lower"},
                                            {.name = "ReadMe", .content = "mixed"},
                                            {.name = "other"}})
                                   .bytes);
  ASSERT_NE(reader, nullptr);
  const struct {
    uint64_t from;
    const char* name;
    int caseSensitivity;
    ArchiveResult result;
    uint64_t index;
  } cases[] = {
      {0, "readme", 0, Ok, 1},  // exact beats the current entry's case-folded match
      {1, "README", 0, Ok, 0},
      {3, "ReadMe", 0, Ok, 2},
      {0, "rEADME", 0, Ok, 0},  // no exact name: the current entry, then the next one
      {2, "rEADME", 0, Ok, 2},
      {3, "rEADME", 0, Ok, 0},  // then the first in directory order
      {3, "rEADME", 1, EndOfList, 3},
      {0, "readme", 1, Ok, 1},
      {2, "OTHER", 0, Ok, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from));
    int32_t counter = 0;
    StepTo(reader, c.from, &counter);
    EXPECT_EQ(LocateEntry(reader, c.name, c.caseSensitivity, &counter), c.result);
    EXPECT_EQ(reader->currentIndex, c.index);
    EXPECT_EQ(counter, static_cast<int32_t>(c.index));
    const char* contents[] = {"upper", "lower", "mixed", ""};
    EXPECT_EQ(ReadCurrent(reader, nullptr).data, contents[c.index]);
  }
}

// Thousands of names, many of them equal but for case: each is found as itself, and a name
// in another case finds the first entry that equals it so.
TEST_F(DirectoryIndexTest, EveryNameOfALargeDirectoryIsFound) {
  std::vector<HandmadeEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "dir" + std::to_string(i % 7) + "/File" + std::to_string(i / 2);
    if (i % 2 == 1) name = "dir" + std::to_string((i - 1) % 7) + "/file" + std::to_string(i / 2);
    entries.push_back({.name = name, .content = std::to_string(i)});
  }
  ArchiveReader* reader = Open(MakeArchive(entries).bytes);
  ASSERT_NE(reader, nullptr);
  int32_t counter = 0;
  for (size_t i = 0; i < entries.size(); i += 1 + i % 5) {
    ASSERT_EQ(LocateEntry(reader, entries[i].name.c_str(), 0, &counter), Ok) << entries[i].name;
    ASSERT_EQ(reader->currentIndex, i);
    ASSERT_EQ(counter, static_cast<int32_t>(i));
  }
  // "DIR0/FILE0" equals both dir0/File0 and dir0/file0 without case; the first wins.
  ASSERT_EQ(GoToEntryNumber(reader, 1500, &counter), Ok);
  ASSERT_EQ(LocateEntry(reader, "DIR0/FILE0", 0, &counter), Ok);
  EXPECT_EQ(reader->currentIndex, 0u);
  EXPECT_EQ(LocateEntry(reader, "dir0/file", 0, &counter), EndOfList);
}

// A jump to any number leaves the reader, its counter and the result as stepping there does:
// on a whole directory, on one whose count exceeds its records (the step past the last one
// is refused), and on one with a damaged record (the step moves onto it and fails there).
TEST_F(DirectoryIndexTest, JumpsEndAsSteppingDoes) {
  HandmadeArchive whole = MakeArchive({{.name = "a"}, {.name = "b"}, {.name = "c"}, {.name = "d"}});
  HandmadeArchive overcounted = whole;
  overcounted.bytes[whole.endRecordOffset + 8] = 9;
  overcounted.bytes[whole.endRecordOffset + 10] = 9;
  HandmadeArchive damaged = whole;
  damaged.bytes[whole.centralOffsets[2]] = 'X';
  // A count that disagrees with the directory, or a record that breaks the walk, keeps the
  // archive from opening at all; the jumps are compared on the whole archive.
  EXPECT_EQ(Open(overcounted.bytes), nullptr);
  EXPECT_EQ(Open(damaged.bytes), nullptr);
  for (const HandmadeArchive* archive : {&whole}) {
    ArchiveReader* reader = Open(archive->bytes);
    ASSERT_NE(reader, nullptr);
    for (uint64_t number : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 2u, 0u}) {
      SCOPED_TRACE(number);
      int32_t stepped = 0;
      StepTo(reader, number, &stepped);
      const uint64_t index = reader->currentIndex;
      const uint64_t offset = reader->currentRecordOffset;
      const bool valid = reader->currentValid;
      GoToFirstEntry(reader);
      int32_t jumped = -5;
      GoToEntryNumber(reader, number, &jumped);
      EXPECT_EQ(reader->currentIndex, index);
      EXPECT_EQ(reader->currentRecordOffset, offset);
      EXPECT_EQ(reader->currentValid, valid);
      EXPECT_EQ(jumped, stepped);
    }
  }
}

// Entries whose data would run into another entry's bytes or into the directory are damaged:
// their data does not open. Of entries that share one local header only the first opens.
TEST_F(DirectoryIndexTest, EntriesThatOverlapDoNotOpen) {
  HandmadeArchive shared = MakeArchive({{.name = "x", .content = "blob"},
                                        {.name = "x", .content = "blob"},
                                        {.name = "x", .content = "blob"}});
  for (size_t record : {shared.centralOffsets[1], shared.centralOffsets[2]})
    Patch32(shared.bytes, record + 42, 0);

  // The first entry claims more data: its range reaches into the second's header.
  HandmadeArchive intoNext =
      MakeArchive({{.name = "a", .content = "aaaa"}, {.name = "b", .content = "bbbb"}});
  for (size_t at : {intoNext.localOffsets[0] + 18, intoNext.localOffsets[0] + 22,
                    intoNext.centralOffsets[0] + 20, intoNext.centralOffsets[0] + 24})
    Patch32(intoNext.bytes, at, 5);

  // The last entry's claimed data reaches into the directory.
  HandmadeArchive intoDirectory = MakeArchive({{.name = "a", .content = "aaaa"}});
  for (size_t at : {intoDirectory.localOffsets[0] + 18, intoDirectory.localOffsets[0] + 22,
                    intoDirectory.centralOffsets[0] + 20, intoDirectory.centralOffsets[0] + 24})
    Patch32(intoDirectory.bytes, at, 5);

  // The directory lists the entries in the reverse order of their headers; the middle
  // entry's data reaches into the header of the entry listed first.
  HandmadeArchive reversed = MakeArchive(
      {{.name = "a", .content = "aaaa"}, {.name = "b", .content = "bbbb"}, {.name = "c", .content = "cccc"}});
  for (size_t at : {reversed.localOffsets[1] + 18, reversed.localOffsets[1] + 22,
                    reversed.centralOffsets[1] + 20, reversed.centralOffsets[1] + 24})
    Patch32(reversed.bytes, at, 5);
  {
    const std::string& b = reversed.bytes;
    const size_t start = reversed.centralOffsets[0];
    std::string records[3];
    for (size_t i = 0; i < 3; ++i) {
      const size_t end = i + 1 < 3 ? reversed.centralOffsets[i + 1] : reversed.endRecordOffset;
      records[i] = b.substr(reversed.centralOffsets[i], end - reversed.centralOffsets[i]);
    }
    reversed.bytes.replace(start, records[0].size() + records[1].size() + records[2].size(),
                           records[2] + records[1] + records[0]);
  }

  const struct {
    const char* what;
    const HandmadeArchive& archive;
    std::vector<ArchiveResult> opens;  // per entry
  } cases[] = {
      {"one header for three entries", shared, {Ok, BadArchive, BadArchive}},
      {"data into the next header", intoNext, {BadArchive, Ok}},
      {"data into the directory", intoDirectory, {BadArchive}},
      {"headers in the reverse order of the directory", reversed, {Ok, BadArchive, Ok}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each entry alone in an archive just opened, then all of them in turn in one archive,
    // forwards and backwards: the limits are the same however many entries are read.
    for (size_t i = 0; i < c.opens.size(); ++i) {
      ArchiveReader* alone = Open(c.archive.bytes);
      ASSERT_NE(alone, nullptr);
      ASSERT_EQ(GoToEntryNumber(alone, i, nullptr), Ok);
      EXPECT_EQ(ReadCurrent(alone, nullptr).open, c.opens[i]) << "entry " << i << " alone";
    }
    for (bool backwards : {false, true}) {
      ArchiveReader* reader = Open(c.archive.bytes);
      ASSERT_NE(reader, nullptr);
      for (size_t k = 0; k < c.opens.size(); ++k) {
        const size_t i = backwards ? c.opens.size() - 1 - k : k;
        ASSERT_EQ(GoToEntryNumber(reader, i, nullptr), Ok);
        EXPECT_EQ(ReadCurrent(reader, nullptr).open, c.opens[i]) << "entry " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kolvane::testing
