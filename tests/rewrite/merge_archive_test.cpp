/*
 * Checks what MergeArchive writes when it brings the one entry of a source archive into a target,
 * and what it returns when it cannot. Each test builds archives in memory, writes them to a
 * temporary folder, runs the merge and then judges the target's bytes. Successful merges are
 * judged by raw ZIP offsets or by reading the entries back, and in some tests by unzip and Python
 * as well. Refused merges must leave the target byte for byte as it was. The last test stands
 * apart from the shared fixture and follows a merge with a RemoveEntry.
 */
#include "archive/write/merge_archive.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "archive/write/remove_entry.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildArchive;
using testing::BuildOptions;
using testing::BuiltEntry;
using testing::ReadFileBytes;
using testing::U16At;
using testing::U32At;
using testing::WriteFileBytes;

const std::vector<BuiltEntry> ThreeEntries = {
    {"one.txt", "first entry data"}, {"dir/two.bin", std::string(300, '\x02')},
    {"three", "3"}};

class MergeTest : public ::testing::Test {
 protected:
  // Declared first because the initialisers of both paths below call it, and members are
  // initialised in order of declaration.
  testing::TempDir dir;
  std::string target = dir.File("target.zip");
  std::string source = dir.File("source.zip");
  // Carries an entry note and an archive comment: the note belongs to the central record and
  // lengthens it, while the archive comment must not reach the target.
  std::string sourceBytes = BuildArchive({{"new.txt", "merged data", "", "", "entry note"}},
                                         {"", false, "", "source comment"});
  void SetUp() override { WriteFileBytes(source, sourceBytes); }
  // The folder must hold exactly these two names, so a leftover temporary file fails the test.
  // Both files must exist by the time this is called.
  void ExpectOnlyArchives() {
    EXPECT_EQ(testing::FilesIn(dir.path().string()),
              (std::set<std::string>{"source.zip", "target.zip"}));
  }
};

TEST_F(MergeTest, KeepsEveryTargetByteAndAppendsTheEntryLast) {
  std::string before = BuildArchive(ThreeEntries, {"", false, "", "archive comment"});
  WriteFileBytes(target, before);
  ASSERT_EQ(MergeArchive(target, source), Ok);
  std::string after = ReadFileBytes(target);

  size_t oldEnd = testing::EndRecordAt(before);
  // In the end record, offset 12 holds the directory's size and offset 16 its position.
  uint32_t oldDirectoryOffset = U32At(before, oldEnd + 16);
  uint32_t oldDirectorySize = U32At(before, oldEnd + 12);
  size_t sourceEnd = testing::EndRecordAt(sourceBytes);
  // With a single entry and no stub, the source's directory offset is also the length of its local
  // entry.
  uint32_t sourceEntryLength = U32At(sourceBytes, sourceEnd + 16);
  uint32_t sourceRecordLength = U32At(sourceBytes, sourceEnd + 12);

  // Local entries, then the source entry, then the old central records, all as they were.
  EXPECT_EQ(after.substr(0, oldDirectoryOffset), before.substr(0, oldDirectoryOffset));
  EXPECT_EQ(after.substr(oldDirectoryOffset, sourceEntryLength),
            sourceBytes.substr(0, sourceEntryLength));
  // The new entry takes the place where the old directory began, which pushes the directory back
  // by the entry's length.
  size_t newDirectory = oldDirectoryOffset + sourceEntryLength;
  EXPECT_EQ(after.substr(newDirectory, oldDirectorySize),
            before.substr(oldDirectoryOffset, oldDirectorySize));
  // The new central record points at the old directory offset.
  size_t newRecord = newDirectory + oldDirectorySize;
  EXPECT_EQ(U32At(after, newRecord + 42), oldDirectoryOffset);
  EXPECT_EQ(after.substr(newRecord + 46, 7), "new.txt");
  size_t end = newRecord + sourceRecordLength;
  // Finding the end record exactly here shows that nothing lies between it and the last central
  // record.
  EXPECT_EQ(testing::EndRecordAt(after), end);
  EXPECT_EQ(U16At(after, end + 8), 4u);
  EXPECT_EQ(U16At(after, end + 10), 4u);
  EXPECT_EQ(U32At(after, end + 12), oldDirectorySize + sourceRecordLength);
  EXPECT_EQ(U32At(after, end + 16), newDirectory);
  // The comment length comes first, in two bytes: "archive comment" has 15 characters, hence 0x0f.
  // The explicit size 2 keeps the zero byte in the string.
  EXPECT_EQ(after.substr(end + 20), std::string("\x0f\x00", 2) + "archive comment");

  auto entries = testing::ReadEntries(target);
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries["new.txt"], "merged data");
  EXPECT_EQ(entries["dir/two.bin"], std::string(300, '\x02'));
  ExpectOnlyArchives();
}

TEST_F(MergeTest, IntoAnEmptyArchive) {
  WriteFileBytes(target, BuildArchive({}, {"", false, "", "abc"}));
  ASSERT_EQ(MergeArchive(target, source), Ok);
  std::string after = ReadFileBytes(target);
  size_t end = testing::EndRecordAt(after);
  EXPECT_EQ(U16At(after, end + 10), 1u);
  // The inner read gives the directory's position, and 42 bytes into its first record stands the
  // local header offset. It is 0 because the target had no entries to precede the new one.
  EXPECT_EQ(U32At(after, U32At(after, end + 16) + 42), 0u);
  EXPECT_EQ(after.substr(end + 22), "abc");
  EXPECT_EQ(testing::ReadEntries(target)["new.txt"], "merged data");
}

// Layouts other than the writer's own: every entry must survive with its bytes, and the
// offset convention of a stub must be kept.
struct ForeignLayout {
  const char* label;
  std::vector<BuiltEntry> entries;
  BuildOptions options;
};

class ForeignMergeTest : public MergeTest, public ::testing::WithParamInterface<ForeignLayout> {};

TEST_P(ForeignMergeTest, MergesAndKeepsEveryEntry) {
  const ForeignLayout& layout = GetParam();
  std::string before = BuildArchive(layout.entries, layout.options);
  WriteFileBytes(target, before);
  // Taken before the merge because some layouts may already draw a complaint from unzip. A status
  // of 0 must stay 0; anything else must end as 1, which is unzip's code for a warning.
  int unzipBefore = testing::UnzipStatus(target);
  ASSERT_EQ(MergeArchive(target, source), Ok);
  std::string after = ReadFileBytes(target);
  EXPECT_EQ(after.substr(0, layout.options.stub.size()), layout.options.stub);

  auto entries = testing::ReadEntries(target);
  // Asserted before the lookups below, since operator[] would add a missing name to the map.
  // Entries are counted by name, so the names within a layout must differ.
  ASSERT_EQ(entries.size(), layout.entries.size() + 1);
  for (const BuiltEntry& entry : layout.entries) EXPECT_EQ(entries[entry.name], entry.data);
  EXPECT_EQ(entries["new.txt"], "merged data");
  EXPECT_EQ(testing::UnzipStatus(target), unzipBefore == 0 ? 0 : 1);
  EXPECT_TRUE(testing::PythonAccepts(target));

  // The stub convention: the directory offset counts from where it did before.
  size_t end = testing::EndRecordAt(after);
  // Stub is 515 bytes long (15 + 500). With offsets counted from its end, a recorded offset n lies
  // at file position n + 515; otherwise n is the position itself.
  size_t bias = layout.options.offsetsFromStubEnd ? layout.options.stub.size() : 0;
  EXPECT_EQ(after.substr(U32At(after, end + 16) + bias, 4), "PK\x01\x02");
  ExpectOnlyArchives();
}

const std::string Stub = "#!stub program\n" + std::string(500, '\x90');
// The labels become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ForeignMergeTest,
    ::testing::Values(
        ForeignLayout{"descriptors",
                      {{"a", "alpha", "", "", "", true, true}, {"b", "beta", "", "", "", true, false}},
                      {}},
        ForeignLayout{"differing_extras",
                      {{"a", "alpha", std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9),
                        std::string("\x55\x54\x01\x00\x01", 5), "note"}},
                      {}},
        ForeignLayout{"stub_absolute_offsets", ThreeEntries, {Stub, false, "", "c"}},
        ForeignLayout{"stub_relative_offsets", ThreeEntries, {Stub, true, "", "c"}},
        ForeignLayout{"gaps_between_entries", ThreeEntries, {"", false, "unreferenced", ""}},
        ForeignLayout{"empty_behind_stub", {}, {Stub, true, "", ""}}),
    [](const auto& info) { return std::string(info.param.label); });

// Archives that cannot be understood are refused and left exactly as they were.
TEST_F(MergeTest, RefusesWhatItCannotUnderstand) {
  std::string good = BuildArchive(ThreeEntries);
  size_t end = testing::EndRecordAt(good);
  size_t directory = U32At(good, end + 16);
  // The first central record is 46 fixed bytes plus the 7 of "one.txt", so the second starts right
  // behind it.
  size_t secondRecord = directory + 46 + 7;

  std::string pointsElsewhere = good;  // the second record points at the first's header
  testing::Patch32(pointsElsewhere, secondRecord + 42, 0);
  std::string overlapping = BuildArchive({{"x", "aaa"}, {"x", "bbb"}});  // both at offset 0
  size_t overlapEnd = testing::EndRecordAt(overlapping);
  // The first record is 46 + 1 bytes long, and 42 bytes into the second is its local header
  // offset. Both entries share a name and a data length, so comparing names cannot reveal the
  // overlap.
  testing::Patch32(overlapping, U32At(overlapping, overlapEnd + 16) + 46 + 1 + 42, 0);
  std::string countsDisagree = good;
  // Only the total count changes to 2; the count for this disk, at offset 8, still says 3.
  countsDisagree[end + 10] = 2;
  std::string sizeDisagrees = good;
  testing::Patch32(sizeDisagrees, end + 12, U32At(good, end + 12) - 1);
  std::string localSizeDisagrees = good;
  // Offset 18 of a local header is the compressed size. The first entry starts the file, so its
  // local header now contradicts its central record.
  testing::Patch32(localSizeDisagrees, 18, 3);

  for (const std::string& bad : {pointsElsewhere, overlapping, countsDisagree, sizeDisagrees, localSizeDisagrees,
                                 std::string("not an archive at all")}) {
    WriteFileBytes(target, bad);
    EXPECT_EQ(MergeArchive(target, source), BadArchive);
    EXPECT_EQ(ReadFileBytes(target), bad);
    ExpectOnlyArchives();
  }
}

TEST_F(MergeTest, ResultsForSourcesAndFilesItCannotUse) {
  WriteFileBytes(target, BuildArchive(ThreeEntries));
  std::string before = ReadFileBytes(target);
  WriteFileBytes(source, "no local header here");
  EXPECT_EQ(MergeArchive(target, source), BadArchive);
  WriteFileBytes(source, BuildArchive(ThreeEntries));  // more than one entry
  EXPECT_EQ(MergeArchive(target, source), BadArchive);
  EXPECT_EQ(MergeArchive(target, dir.File("missing.zip")), IoError);
  // The source still holds three entries here, yet the missing target decides the result.
  EXPECT_EQ(MergeArchive(dir.File("missing.zip"), source), IoError);
  EXPECT_EQ(ReadFileBytes(target), before);
  ExpectOnlyArchives();
}

// Numbers serve as names so that all are distinct and a count by name misses none.
std::vector<BuiltEntry> EmptyEntries(size_t count) {
  std::vector<BuiltEntry> entries(count);
  for (size_t i = 0; i < count; ++i) entries[i].name = std::to_string(i);
  return entries;
}

// The 65,535th entry is where the end record's count becomes the ZIP64 marker: from there on
// the count stands in a ZIP64 end record, which every peer reads.
TEST_F(MergeTest, GoesPastTheEntryLimitWithZip64Records) {
  WriteFileBytes(target, BuildArchive(EmptyEntries(65534)));
  ASSERT_EQ(MergeArchive(target, source), Ok);
  // The first merge reaches 65,535 entries and the second 65,536, so the second has to read an
  // archive whose count already stands in the ZIP64 record.
  ASSERT_EQ(MergeArchive(target, source), Ok);
  std::string bytes = ReadFileBytes(target);
  const size_t end = testing::EndRecordAt(bytes);
  EXPECT_EQ(U16At(bytes, end + 10), 0xffffu);
  // The ZIP64 end record takes 56 bytes and its locator 20, so the pair starts 76 before the end
  // record. Asserted so that the subtractions below cannot wrap around.
  ASSERT_GE(end, 76u);
  EXPECT_EQ(U32At(bytes, end - 20), 0x07064b50u);       // locator
  EXPECT_EQ(U32At(bytes, end - 76), 0x06064b50u);       // ZIP64 end record
  EXPECT_EQ(U32At(bytes, end - 76 + 32), 65536u);       // its entry count
  EXPECT_EQ(testing::ReadEntries(target).size(), 65535u);  // by name: "new.txt" twice
  EXPECT_TRUE(testing::UnzipAccepts(target));
  EXPECT_TRUE(testing::PythonAccepts(target));
  ExpectOnlyArchives();
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

TEST(RewritePermissions, TheArchiveKeepsItsPermissions) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  std::string target = dir.File("target.zip");
  std::string source = dir.File("source.zip");
  testing::WriteFileBytes(target, testing::BuildArchive({{"a", "1"}, {"b", "2"}}));
  testing::WriteFileBytes(source, testing::BuildArchive({{"c", "3"}}));
  // Mode 0640 differs from the usual 0644 and 0600, so a rewritten file left with either default
  // would be noticed. The check comes after both rewrites, so a change made by one and not undone
  // by the other shows.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  ASSERT_EQ(MergeArchive(target, source), Ok);
  RemovalOutcome outcome;
  ASSERT_EQ(RemoveEntry(target, "a", &outcome), Ok);
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace kolvane
