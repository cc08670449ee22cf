/*
 * Runs RemoveEntry on small archives that BuildArchive makes in a temporary folder, then checks
 * both the outcome it reports and the file it leaves. The first test compares bytes at computed
 * positions, while later ones read the entries back and compare names and data. A parameterised
 * test repeats the removal over layouts such as data descriptors, stubs and gaps, and also asks
 * unzip and Python about the result. Archives that are refused, or that lack the name, must stay
 * as they were where their bytes are compared.
 */
#include "archive/write/remove_entry.h"

#include <gtest/gtest.h>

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

// Members are initialised in the order they are declared, so dir must stay ahead of archive, whose
// initialiser calls it. Tests that remove more than once pass the same outcome again.
class RemoveEntryTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string archive = dir.File("archive.zip");
  RemovalOutcome outcome;
  // Compares the whole folder listing, so a temporary file left behind fails the test just as a
  // missing archive does.
  void ExpectOnlyTheArchive() {
    EXPECT_EQ(testing::FilesIn(dir.path().string()), std::set<std::string>{"archive.zip"});
  }
};

TEST_F(RemoveEntryTest, RemovingTheSecondOfThreeKeepsTheOthersByteForByte) {
  std::vector<BuiltEntry> entries = {{"one.txt", "first"}, {"two.txt", std::string(200, 'x')},
                                     {"three.txt", "third", "", "", "a note"}};
  std::string before = BuildArchive(entries, {"", false, "", "the comment"});
  WriteFileBytes(archive, before);
  ASSERT_EQ(RemoveEntry(archive, "two.txt", &outcome), Ok);
  EXPECT_EQ(outcome.entriesLeft, 2u);
  EXPECT_EQ(outcome.comment, "the comment");
  std::string after = ReadFileBytes(archive);

  // A local header has 30 fixed bytes, followed here by the name and the data: 42, 237 and 44
  // bytes for the three entries.
  size_t first = 30 + 7 + 5;
  size_t second = 30 + 7 + 200;  // DL, the removed entry's local length
  size_t third = 30 + 9 + 5;
  EXPECT_EQ(after.substr(0, first), before.substr(0, first));
  // The third entry moves from 279 to 42, directly behind the first.
  EXPECT_EQ(after.substr(first, third), before.substr(first + second, third));
  size_t oldEnd = testing::EndRecordAt(before);
  size_t oldDirectory = U32At(before, oldEnd + 16);
  // A central record has 46 fixed bytes plus name and comment: 53, 53 and 61, the last with the 6
  // bytes of "a note".
  size_t firstRecord = 46 + 7, secondRecord = 46 + 7, thirdRecord = 46 + 9 + 6;
  size_t directory = first + third;
  EXPECT_EQ(after.substr(directory, firstRecord), before.substr(oldDirectory, firstRecord));
  std::string thirdBefore = before.substr(oldDirectory + firstRecord + secondRecord, thirdRecord);
  std::string thirdAfter = after.substr(directory + firstRecord, thirdRecord);
  // The local header offset at byte 42 is the one field that may change, here from 279 to 42. The
  // two comparisons below cover the bytes on either side of its four.
  EXPECT_EQ(U32At(thirdAfter, 42), U32At(thirdBefore, 42) - second);
  EXPECT_EQ(thirdAfter.substr(0, 42), thirdBefore.substr(0, 42));
  EXPECT_EQ(thirdAfter.substr(46), thirdBefore.substr(46));
  size_t end = directory + firstRecord + thirdRecord;
  ASSERT_EQ(testing::EndRecordAt(after), end);
  // Bytes 8 and 10 hold the entry count for this disk and the total count, and both must drop to
  // 2. The directory size at 12 falls from 167 to 114 and the directory offset at 16 from 323 to
  // 86.
  EXPECT_EQ(U16At(after, end + 8), 2u);
  EXPECT_EQ(U16At(after, end + 10), 2u);
  EXPECT_EQ(U32At(after, end + 12), U32At(before, oldEnd + 12) - secondRecord);
  EXPECT_EQ(U32At(after, end + 16), oldDirectory - second);
  EXPECT_EQ(after.substr(end + 22), "the comment");
  ExpectOnlyTheArchive();
}

TEST_F(RemoveEntryTest, NameMatchingIgnoresOnlyAsciiCaseAndTakesTheLastInTheFile) {
  std::vector<BuiltEntry> entries = {
      {"DOCS/A.TXT", "upper"}, {"same", "earlier"}, {"\xc3\x84.txt", "umlaut"}, {"same", "later"}};
  WriteFileBytes(archive, BuildArchive(entries));
  ASSERT_EQ(RemoveEntry(archive, "docs/a.txt", &outcome), Ok);
  // No entry is spelled SAME, so case folds and both entries named "same" match. The later one
  // goes, which the data "earlier" shows below.
  ASSERT_EQ(RemoveEntry(archive, "SAME", &outcome), Ok);
  // Only ASCII letters fold: the lower-case form of the non-ASCII letter does not match.
  EXPECT_EQ(RemoveEntry(archive, "\xc3\xa4.txt", &outcome), RemoveNotFound);
  // A trailing dot is part of the name and is not dropped for the comparison.
  EXPECT_EQ(RemoveEntry(archive, "same.", &outcome), RemoveNotFound);
  auto left = testing::ReadEntries(archive);
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"same", "earlier"},
                                                      {"\xc3\x84.txt", "umlaut"}}));
  ExpectOnlyTheArchive();
}

TEST_F(RemoveEntryTest, AnExactNameWinsOverOnesThatDifferInCase) {
  // README stands behind readme, so a search that only folded case and took the last match would
  // remove the wrong one.
  WriteFileBytes(archive, BuildArchive({{"readme", "lower"}, {"README", "upper"}, {"Other", "o"}}));
  ASSERT_EQ(RemoveEntry(archive, "readme", &outcome), Ok);  // not the later README
  EXPECT_EQ(testing::ReadEntries(archive),
            (std::map<std::string, std::string>{{"README", "upper"}, {"Other", "o"}}));
  ASSERT_EQ(RemoveEntry(archive, "other", &outcome), Ok);  // no exact name: case folds
  EXPECT_EQ(testing::ReadEntries(archive), (std::map<std::string, std::string>{{"README", "upper"}}));
}

TEST_F(RemoveEntryTest, RemovingTheOnlyEntryLeavesAnEmptyArchiveWithTheComment) {
  WriteFileBytes(archive, BuildArchive({{"only", "data"}}, {"", false, "", "abc"}));
  ASSERT_EQ(RemoveEntry(archive, "only", &outcome), Ok);
  EXPECT_EQ(outcome.entriesLeft, 0u);
  EXPECT_EQ(outcome.comment, "abc");
  std::string after = ReadFileBytes(archive);
  // The 22 fixed bytes of an end record plus the 3 of "abc"; no local header or directory record
  // remains.
  EXPECT_EQ(after.size(), 25u);
  EXPECT_EQ(U16At(after, 10), 0u);
}

// An empty archive's end record inside the comment fits in the file, so it is the end record
// for peers and for the reader; the rewrite takes the same one and finds nothing to remove.
TEST_F(RemoveEntryTest, AnEndRecordInsideTheCommentIsTakenAsReadersTakeIt) {
  std::string comment = "x";
  comment.append(BuildArchive({})).append("y");
  std::string before = BuildArchive({{"a", "alpha"}, {"b", "beta"}}, {"", false, "", comment});
  WriteFileBytes(archive, before);
  // Confirms that the reader takes the embedded empty record, so the NotFound below agrees with
  // what it lists.
  EXPECT_TRUE(testing::ReadEntries(archive).empty());
  EXPECT_EQ(RemoveEntry(archive, "a", &outcome), RemoveNotFound);
  EXPECT_EQ(ReadFileBytes(archive), before);
}

// A copy whose own comment would run past the end of the file is not an end record: the real
// one is taken and its comment kept whole.
TEST_F(RemoveEntryTest, AnEndRecordThatDoesNotFitInsideTheCommentIsNotTaken) {
  std::string copy = BuildArchive({});
  copy[20] = 5;  // its comment length: 5 bytes, where only "y" follows
  std::string comment = "x" + copy + "y";
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}, {"b", "beta"}}, {"", false, "", comment}));
  ASSERT_EQ(RemoveEntry(archive, "a", &outcome), Ok);
  EXPECT_EQ(outcome.entriesLeft, 1u);
  EXPECT_EQ(outcome.comment, comment);
  EXPECT_EQ(testing::ReadEntries(archive), (std::map<std::string, std::string>{{"b", "beta"}}));
}

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores. The test removes entries[1] and looks up the others by name, so a layout needs at
// least two entries with distinct names.
struct RemovalLayout {
  const char* label;
  std::vector<BuiltEntry> entries;
  BuildOptions options;
};

// RemoveEntryTest already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ForeignRemovalTest : public RemoveEntryTest,
                           public ::testing::WithParamInterface<RemovalLayout> {};

TEST_P(ForeignRemovalTest, RemovesTheMiddleEntryAndKeepsTheRest) {
  const RemovalLayout& layout = GetParam();
  WriteFileBytes(archive, BuildArchive(layout.entries, layout.options));
  int unzipBefore = testing::UnzipStatus(archive);
  ASSERT_EQ(RemoveEntry(archive, layout.entries[1].name, &outcome), Ok);
  std::string after = ReadFileBytes(archive);
  EXPECT_EQ(after.substr(0, layout.options.stub.size()), layout.options.stub);
  auto left = testing::ReadEntries(archive);
  // The size is checked before the loop because indexing the map with a missing name inserts an
  // empty entry.
  ASSERT_EQ(left.size(), layout.entries.size() - 1);
  for (size_t i = 0; i < layout.entries.size(); ++i)
    if (i != 1) {
      EXPECT_EQ(left[layout.entries[i].name], layout.entries[i].data);
    }
  // A layout that unzip took with status 0 must still give 0. One that drew another status before
  // the removal must give exactly 1 afterwards.
  EXPECT_EQ(testing::UnzipStatus(archive), unzipBefore == 0 ? 0 : 1);
  EXPECT_TRUE(testing::PythonAccepts(archive));
  ExpectOnlyTheArchive();
}

const std::string Stub = "MZ stub" + std::string(700, '\0');
const std::vector<BuiltEntry> Three = {{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}};
// The descriptor and extra-field rows vary the entries themselves, while the stub and gap rows
// share Three and differ only in their options.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ForeignRemovalTest,
    ::testing::Values(
        RemovalLayout{"descriptors",
                      {{"a", "alpha", "", "", "", true}, {"b", "beta", "", "", "", true, false},
                       {"c", "gamma", "", "", "", true}},
                      {}},
        RemovalLayout{"differing_extras",
                      {{"a", "alpha", std::string("\x0a\x00\x02\x00xy", 6), "", ""},
                       {"b", "beta", "", std::string("\x0a\x00\x01\x00z", 5), ""},
                       {"c", "gamma", std::string(16, '\0'), "", ""}},
                      {}},
        RemovalLayout{"stub_absolute_offsets", Three, {Stub, false, "", ""}},
        RemovalLayout{"stub_relative_offsets", Three, {Stub, true, "", "kept"}},
        RemovalLayout{"gaps_between_entries", Three, {"", false, "junk", ""}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RemoveEntryTest, RefusesInconsistentArchivesAndMissingFiles) {
  std::string duplicate = BuildArchive({{"x", "aaa"}, {"x", "bbb"}});
  size_t end = testing::EndRecordAt(duplicate);
  // The directory offset plus 46 + 1 skips the first record, and 42 more reaches the second one's
  // local header offset. Setting that to 0 makes both records point at the first entry.
  testing::Patch32(duplicate, U32At(duplicate, end + 16) + 46 + 1 + 42, 0);  // shared bytes
  std::string wrongCount = BuildArchive({{"x", "aaa"}});
  // Raises only the count for this disk; the total at byte 10 stays 1 and the directory still
  // holds one record.
  wrongCount[testing::EndRecordAt(wrongCount) + 8] = 2;
  // Removing the last entry would end the directory with the first record's comment, whose
  // last 20 bytes read as a ZIP64 locator.
  std::string locatorTail = BuildArchive(
      {{"a", "1", "", "", std::string("PK\x06\x07", 4) + std::string(16, 'y')}, {"x", "2"}});
  // Removing the only entry would leave the end record right behind a stub that ends with a
  // locator's signature and 16 bytes (a fuzz finding).
  std::string stubTail = BuildArchive(
      {{"x", "1"}}, {"MZ" + std::string("PK\x06\x07", 4) + std::string(16, 's'), false, "", ""});
  // Apart from the 40 bytes of "z", which hold no end record, each archive has an entry named "x".
  // The refusal therefore comes from the structure and not from a name that is missing.
  for (const std::string& bad :
       {duplicate, wrongCount, std::string(40, 'z'), locatorTail, stubTail}) {
    WriteFileBytes(archive, bad);
    EXPECT_EQ(RemoveEntry(archive, "x", &outcome), RemoveRefused);
    EXPECT_EQ(ReadFileBytes(archive), bad);
    ExpectOnlyTheArchive();
  }
  // A file that cannot be opened has its own result, distinct from the refusal of one that was
  // read.
  EXPECT_EQ(RemoveEntry(dir.File("missing.zip"), "x", &outcome), RemoveCannotOpen);
}

}  // namespace
}  // namespace kolvane
