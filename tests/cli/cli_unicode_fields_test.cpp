// The UTF-8 name and comment blocks (0x7075, 0x6375) beside a name kept in a local code page,
// through the program and against the peers that read them (unzip, 7zz): the same name listed
// and extracted, the same refusal of a block that no longer matches, the same safe paths.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

using testing::BuildRawZip;
using testing::RawEntry;
using testing::UnicodeExtraBlock;

constexpr uint16_t PathBlock = 0x7075;
constexpr uint16_t CommentBlock = 0x6375;

// "日本語.txt" in CP932 and in UTF-8.
const std::string kCp932Name = "\x93\xfa\x96\x7b\x8c\xea.txt";
const std::string kUtf8Name = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";

std::string U16(uint32_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The one file that extraction left in `folder` of the sandbox: its name as bytes.
std::string OnlyFileIn(const CliSandbox& box, const std::string& folder) {
  box.Shell("ls -A " + ShellQuote(folder) + " > listing.txt");
  return Trimmed(box.ReadFile("listing.txt"));
}

// The entry in one header pair: the block goes into both, as writers put it.
RawEntry EntryWithExtra(const std::string& stored, const std::string& extra) {
  RawEntry entry(stored, "content");
  entry.localExtra = entry.centralExtra = extra;
  return entry;
}

struct NameCase {
  const char* what;
  std::string extra;
  std::string name;  // the entry's name as bytes: listed by the peers, given to the file
};

TEST(CliUnicodeFieldsTest, NamesAreTheOnesThePeersListAndExtract) {
  const std::string block = UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name);
  const NameCase cases[] = {
      {"matching block", block, kUtf8Name},
      {"block of a name since changed", UnicodeExtraBlock(PathBlock, kUtf8Name, "x.txt"),
       kCp932Name},
      {"version 2", UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name, 2), kCp932Name},
      {"block claiming bytes past the field's end", block.substr(0, block.size() - 2),
       kCp932Name},
      {"block shorter than version and CRC-32", U16(PathBlock) + U16(3) + "\x01\x00\x00",
       kCp932Name},
  };
  const bool haveUnzip = HasPeer("unzip");
  const bool have7zz = HasPeer("7zz");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    CliSandbox box;
    box.WriteFile("a.zip", BuildRawZip({EntryWithExtra(kCp932Name, c.extra)}));
    RunResult extracted = box.Run({"extract", "-d", "ours", "a.zip"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(OnlyFileIn(box, "ours"), c.name);
    EXPECT_EQ(box.ReadFile("ours/" + c.name), "content");
    RunResult tested = box.Run({"test", "a.zip"});
    EXPECT_EQ(tested.status, 0) << tested.err;
    if (haveUnzip) {
      box.Shell("unzip -Z1 a.zip > unzip.txt 2>/dev/null");
      EXPECT_EQ(Trimmed(box.ReadFile("unzip.txt")), c.name) << "unzip -Z1";
      box.Shell("unzip -q -d peer a.zip > /dev/null 2>&1");
      EXPECT_EQ(OnlyFileIn(box, "peer"), c.name) << "unzip's extraction";
    }
    if (have7zz) {
      box.Shell("7zz l -ba -slt a.zip | sed -n 's/^Path = //p' > 7zz.txt");
      EXPECT_EQ(Trimmed(box.ReadFile("7zz.txt")), c.name) << "7zz l";
    }
  }
  if (!haveUnzip || !have7zz)
    GTEST_SKIP() << "compared without " << (haveUnzip ? "" : "unzip ") << (have7zz ? "" : "7zz")
                 << ": not installed";
}

TEST(CliUnicodeFieldsTest, AnUnsafeBlockNameLandsWhereUnzipPutsIt) {
  const char* names[] = {"../x1.txt", "/abs/x2.txt", "a/../../x3.txt"};
  std::vector<RawEntry> entries;
  for (const char* name : names) {
    const std::string stored = "safe" + std::to_string(entries.size()) + ".txt";
    entries.push_back(EntryWithExtra(stored, UnicodeExtraBlock(PathBlock, name, stored)));
  }
  CliSandbox box;
  box.Shell("mkdir -p box/ours box/peer");
  box.WriteFile("box/a.zip", BuildRawZip(entries));
  RunResult extracted = box.Run({"extract", "-d", "box/ours", "box/a.zip"});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  box.Shell("cd box/ours && find . -type f | sort > ../../ours.txt");
  EXPECT_EQ(box.ReadFile("ours.txt"), "./a/x3.txt\n./abs/x2.txt\n./x1.txt\n");
  // Nothing beside the archive and the two destinations.
  box.Shell("cd box && ls -A | sort > ../top.txt");
  EXPECT_EQ(box.ReadFile("top.txt"), "a.zip\nours\npeer\n");
  if (!HasPeer("unzip")) GTEST_SKIP() << "unzip is not installed: not compared";
  box.Shell("cd box && unzip -q -d peer a.zip > /dev/null 2>&1; cd peer && find . -type f | "
            "sort > ../../peer.txt");
  EXPECT_EQ(box.ReadFile("peer.txt"), box.ReadFile("ours.txt"));
}

TEST(CliUnicodeFieldsTest, TheCommentBlockIsTheListedCommentAs7zzListsIt) {
  const std::string cp932Comment = "\x83\x52\x83\x81\x83\x93\x83\x67";  // "コメント"
  const std::string utf8Comment = "\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88";
  RawEntry entry("a.txt", "content", 0x2ACF73CA, 0, 0, cp932Comment);
  entry.centralExtra = UnicodeExtraBlock(CommentBlock, utf8Comment, cp932Comment);
  CliSandbox box;
  box.WriteFile("a.zip", BuildRawZip({entry}));
  RunResult listed = box.Run({"list", "--json", "a.zip"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"comment\": \"" + utf8Comment + "\""), std::string::npos)
      << listed.out;
  if (!HasPeer("7zz")) GTEST_SKIP() << "7zz is not installed: not compared";
  box.Shell("7zz l -ba -slt a.zip | sed -n 's/^Comment = //p' > 7zz.txt");
  EXPECT_EQ(Trimmed(box.ReadFile("7zz.txt")), utf8Comment);
}

TEST(CliUnicodeFieldsTest, AddReplacesAndRemoveTakesTheEntryByItsBlockName) {
  CliSandbox box;
  RawEntry named = EntryWithExtra(kCp932Name, UnicodeExtraBlock(PathBlock, kUtf8Name, kCp932Name));
  box.WriteFile("a.zip", BuildRawZip({named, RawEntry("keep.txt", "kept")}));
  box.WriteFile(kUtf8Name, "new content");
  RunResult added = box.Run({"add", "a.zip", kUtf8Name});
  ASSERT_EQ(added.status, 0) << added.err;
  RunResult listed = box.Run({"list", "--json", "a.zip"});
  ASSERT_NE(listed.out.find(kUtf8Name), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(kUtf8Name), listed.out.rfind(kUtf8Name)) << listed.out;
  RunResult shown = box.Run({"cat", "a.zip", kUtf8Name});
  EXPECT_EQ(shown.out, "new content");

  // The entry copied through the rewrite keeps its block, and removal finds it by that name.
  box.WriteFile("b.zip", BuildRawZip({named, RawEntry("keep.txt", "kept")}));
  ASSERT_EQ(box.Run({"remove", "b.zip", "keep.txt"}).status, 0);
  RunResult remaining = box.Run({"extract", "-d", "out", "b.zip"});
  ASSERT_EQ(remaining.status, 0) << remaining.err;
  EXPECT_EQ(OnlyFileIn(box, "out"), kUtf8Name);
  ASSERT_EQ(box.Run({"remove", "b.zip", kUtf8Name}).status, 0);
  RunResult empty = box.Run({"list", "--json", "b.zip"});
  EXPECT_EQ(empty.out.find(".txt"), std::string::npos) << empty.out;
}

}  // namespace
}  // namespace kolvane::cli_test
