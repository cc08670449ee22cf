// The UTF-8 name and comment blocks (0x7075, 0x6375) that writers add beside a name kept in a
// local code page: where a block still describes the stored bytes, its text is the entry's
// name or comment for every call of the control; any other block leaves the stored text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "operations_extract/extract_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t PathBlock = 0x7075;
constexpr uint16_t CommentBlock = 0x6375;

// "日本語.txt" in CP932, the code page of Japanese Windows, and in UTF-8.
const std::string kCp932Name = "\x93\xfa\x96\x7b\x8c\xea.txt";
const std::string kUtf8Name = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";

// Two bytes, low one first, as ZIP stores its numbers: 0x7075 becomes 75 70. Higher bits of `v`
// are dropped.
std::string U16(uint32_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }

// Regular files below `root` as sorted relative paths; folders are left out.
std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files.push_back(fs::relative(item.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

class UnicodeFieldsTest : public ExtractTest {};

TEST_F(UnicodeFieldsTest, AMatchingPathBlockNamesTheEntryForEveryCall) {
  // A well-formed block of 4 + 5 bytes that the reader has to step over by its length to reach the
  // path block behind it.
  const std::string timeBlock = U16(0x5455) + U16(5) + std::string("\x01\0\0\0\0", 5);
  // A block counts if its version is 1, its CRC-32 matches the stored name and its text is
  // non-empty UTF-8 without a NUL. The block cut to 12 bytes keeps 4 of header, 5 of version and
  // CRC-32 and 3 of text, while its length field still claims 5 + 13 = 18.
  struct Case {
    const char* what;
    std::string stored;
    std::string extra;   // the central record's
    std::string name;    // what every call sees
  } cases[] = {
      {"CP932 name with its UTF-8 block", kCp932Name,
       UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name), kUtf8Name},
      {"block behind another block", kCp932Name,
       timeBlock + UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name), kUtf8Name},
      {"CRC-32 of other bytes (the name was changed since)", kCp932Name,
       UnicodeExtraBlock(PathBlock, kUtf8Name, "other.txt"), kCp932Name},
      {"version 2", kCp932Name, UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name, 2),
       kCp932Name},
      {"block shorter than its version and CRC-32", kCp932Name,
       U16(PathBlock) + U16(4) + std::string("\x01\0\0\0", 4), kCp932Name},
      {"block claiming more bytes than the field has", kCp932Name,
       UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name).substr(0, 12), kCp932Name},
      {"text that is not UTF-8", "plain.txt",
       UnicodeExtraBlock(PathBlock, "bad\xff.txt", "plain.txt"), "plain.txt"},
      {"text holding a NUL", "plain.txt",
       UnicodeExtraBlock(PathBlock, std::string("in\0side.txt", 11), "plain.txt"), "plain.txt"},
      {"empty text", "plain.txt", UnicodeExtraBlock(PathBlock, "", "plain.txt"), "plain.txt"},
      // The CRC-32 covers the header's bytes as they are, past a NUL too.
      {"CRC-32 of the whole stored name with a NUL", std::string("cut.txt\0tail", 12),
       UnicodeExtraBlock(PathBlock, "whole.txt", std::string("cut.txt\0tail", 12)),
       "whole.txt"},
      {"CRC-32 of the name only up to its NUL", std::string("cut.txt\0tail", 12),
       UnicodeExtraBlock(PathBlock, "whole.txt", "cut.txt"), "cut.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawEntry entry(c.stored, "content");
    entry.centralExtra = c.extra;
    // The entry under test is second, so index 1 below also shows that names are matched to the
    // right record.
    OpenRaw({{"first.txt", "1"}, entry}, "names.zip");
    // The distance from the start of the array is the case's index, which gives each case a folder
    // of its own. A file left by an earlier case thus cannot satisfy a later one.
    const std::string out = UseOutputFolder("out-" + std::to_string(&c - cases));
    handler_->log.clear();
    EXPECT_EQ(Ansi(control_.Filename(1)), c.name);
    EXPECT_EQ(Ansi(control_.StoredName(1)), c.name);
    // Rejected blocks go through the same calls with the stored name, so a bad block must not make
    // the entry unusable.
    EXPECT_EQ(control_.TestFile(Wide(c.name)), 0);
    EXPECT_EQ(control_.ExtractFile(Wide(c.name)), 0);
    // `out` already ends in a separator, so the name is simply appended.
    EXPECT_EQ(ReadFileBytes(out + c.name), "content");
    ASSERT_FALSE(handler_->log.empty());
    EXPECT_EQ(handler_->log.back(), "Overall " + c.name + " 100");
    // The next case writes names.zip anew.
    control_.Close();
  }
}

TEST_F(UnicodeFieldsTest, FilenameCutsTheBlockTextAtACharacterStart) {
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";  // 300 bytes of "é"
  RawEntry entry("e.txt", "x");
  entry.centralExtra = UnicodeExtraBlock(PathBlock, longName, "e.txt");
  OpenRaw({entry});
  // 254 bytes are 127 whole characters of two bytes; one more byte would split the 128th.
  EXPECT_EQ(Ansi(control_.Filename(0)), longName.substr(0, 254));
  // StoredName gives the full 300 bytes, so the cut belongs to Filename and not to the reading of
  // the block.
  EXPECT_EQ(Ansi(control_.StoredName(0)), longName);
}

TEST_F(UnicodeFieldsTest, AMatchingCommentBlockGivesTheComment) {
  const std::string cp932Comment = "\x83\x52\x83\x81\x83\x93\x83\x67";  // "コメント"
  const std::string utf8Comment = "\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88";
  struct Case {
    const char* what;
    std::string extra;
    std::string comment;
  } cases[] = {
      {"matching block", UnicodeExtraBlock(CommentBlock, utf8Comment, cp932Comment), utf8Comment},
      {"block of another comment", UnicodeExtraBlock(CommentBlock, utf8Comment, "other"),
       cp932Comment},
      // A name's block does not stand for the comment, nor the other way round.
      {"path block only", UnicodeExtraBlock(PathBlock, utf8Comment, cp932Comment), cp932Comment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument is the stored comment, whose bytes the block's CRC-32 has to match.
    RawEntry entry("a.txt", "x", 0x2ACF73CA, 0, 0, cp932Comment);
    entry.centralExtra = c.extra;
    OpenRaw({entry});
    EXPECT_EQ(Ansi(control_.FileComment(0)), c.comment);
    // In the last case the path block carries the CRC-32 of the comment, not of "a.txt", so it
    // must not rename the entry either.
    EXPECT_EQ(Ansi(control_.Filename(0)), "a.txt");
    control_.Close();
  }
}

TEST_F(UnicodeFieldsTest, AnUnsafeNameInTheBlockIsMadeSafeLikeAStoredOne) {
  struct Case {
    std::string name;     // in the block
    std::string written;  // under the destination
  } cases[] = {
      {"../x1.txt", "x1.txt"},
      {"/abs/x2.txt", "abs/x2.txt"},
      {"a/../../x3.txt", "a/x3.txt"},
      {"..\\x4.txt", "x4.txt"},
  };
  std::vector<RawEntry> entries;
  for (const Case& c : cases) {
    // `entries.size()` is the count so far, giving safe0.txt, safe1.txt and so on. These stored
    // names are harmless, so a file in the wrong place can come from the block's text alone.
    const std::string stored = "safe" + std::to_string(entries.size()) + ".txt";
    // The content is the expected path, so reading a file back also shows which entry it came
    // from.
    RawEntry entry(stored, c.written);
    entry.centralExtra = UnicodeExtraBlock(PathBlock, c.name, stored);
    entries.push_back(entry);
  }
  OpenRaw(entries, "hostile.zip");
  // Two levels down, so that a name climbing one or two folders would still land under `folder_`,
  // where the listing below finds it.
  const std::string out = UseOutputFolder("box/out");
  fs::create_directories(out);
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  std::vector<std::string> expected = {"hostile.zip"};
  for (const Case& c : cases) {
    expected.push_back("box/out/" + c.written);
    EXPECT_EQ(ReadFileBytes(out + c.written), c.written) << c.name;
  }
  std::sort(expected.begin(), expected.end());
  // Compares the whole temporary folder, archive included: a file written outside box/out shows up
  // as an extra, and one that left the folder as missing.
  EXPECT_EQ(FilesUnder(folder_.path()), expected);
}

// Removal rewrites the archive, so the blocks of the remaining entries have to be carried over
// with their records.
TEST_F(UnicodeFieldsTest, RemovalFindsTheEntryByItsBlockNameAndKeepsTheOthersBlocks) {
  RawEntry named(kCp932Name, "named");
  named.centralExtra = UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name);
  RawEntry other("other.bin", "other");
  other.centralExtra = UnicodeExtraBlock(PathBlock, "\xc3\xa9t\xc3\xa9.bin", "other.bin");
  const std::string archive = OpenRaw({named, other, {"plain.txt", "plain"}});
  EXPECT_EQ(control_.RemoveFile(u"plain.txt"), 0);
  // Closing and opening again makes the checks read the file on disk rather than what the control
  // held in memory.
  control_.Close();
  OpenArchive(archive);
  ASSERT_EQ(control_.FileCount(), 2);
  EXPECT_EQ(Ansi(control_.Filename(0)), kUtf8Name);
  // This name exists only in the block, as the stored one is "other.bin"; seeing it proves that
  // the block survived the removal.
  EXPECT_EQ(Ansi(control_.Filename(1)), "\xc3\xa9t\xc3\xa9.bin");
  EXPECT_EQ(control_.RemoveFile(Wide(kUtf8Name)), 0);
  control_.Close();
  OpenArchive(archive);
  ASSERT_EQ(control_.FileCount(), 1);
  EXPECT_EQ(Ansi(control_.Filename(0)), "\xc3\xa9t\xc3\xa9.bin");
  // The same name as UTF-16. Testing the entry also checks that its data can still be found after
  // the entry ahead of it was removed.
  EXPECT_EQ(control_.TestFile(u"\u00e9t\u00e9.bin"), 0);
}

}  // namespace
}  // namespace kolvane::testing
