// Several entries of one source archive brought into an archive by one rewrite (MergeEntries,
// GrowEntries) give the bytes that bringing them in one at a time gives, whatever of them
// replaces an entry of the archive or another of them.
#include <gtest/gtest.h>

#include "archive/write/grow_archive.h"
#include "archive/write/merge_archive.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildArchive;
using testing::BuiltEntry;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

struct Case {
  const char* label;
  std::vector<BuiltEntry> incoming;
  size_t count;  // the first ones taken
  bool replaceSameName;
};

const std::vector<BuiltEntry> Old = {
    {"one.txt", "first entry data"}, {"dir/two.bin", std::string(300, '\x02')}, {"three", "3"}};

const Case Cases[] = {
    {"new names", {{"a", "aaa"}, {"b", std::string(5000, 'b')}, {"c", ""}}, 3, false},
    {"the first two", {{"a", "aaa"}, {"b", "bbb"}, {"c", "ccc"}}, 2, false},
    {"a name twice, kept", {{"a", "1"}, {"three", "new 3"}, {"a", "2"}}, 3, false},
    {"a name twice, replaced", {{"a", "1"}, {"b", "b"}, {"a", "2"}}, 3, true},
    {"an old name, replaced", {{"x", "x"}, {"three", "new 3"}, {"y", "y"}}, 3, true},
    {"old and new names, replaced", {{"three", "3a"}, {"one.txt", "1"}, {"three", "3b"}}, 3, true},
    {"descriptors", {{"d1", "with descriptor", "", "", "", true}, {"d2", "too", "", "", "note", true}}, 2, false},
};

class MergeEntriesTest : public ::testing::TestWithParam<Case> {
 protected:
  testing::TempDir dir;
  std::string old = BuildArchive(Old, {"", false, "", "the comment"});

  // The archive that bringing in the entries one at a time leaves.
  std::string OneAtATime(bool grow) {
    const Case& c = GetParam();
    const std::string target = dir.File("single.zip");
    const std::string source = dir.File("one.zip");
    WriteFileBytes(target, old);
    for (size_t i = 0; i < c.count; ++i) {
      WriteFileBytes(source, BuildArchive({c.incoming[i]}));
      EXPECT_EQ(grow ? GrowArchive(target, source, c.replaceSameName)
                     : MergeArchive(target, source, c.replaceSameName),
                Ok);
    }
    return ReadFileBytes(target);
  }
  std::string InOneRewrite(bool grow) {
    const Case& c = GetParam();
    const std::string target = dir.File("batch.zip");
    const std::string source = dir.File("many.zip");
    WriteFileBytes(target, old);
    WriteFileBytes(source, BuildArchive(c.incoming));
    EXPECT_EQ(grow ? GrowEntries(target, source, c.count, c.replaceSameName)
                   : MergeEntries(target, source, c.count, c.replaceSameName),
              Ok);
    return ReadFileBytes(target);
  }
};

TEST_P(MergeEntriesTest, OneRewriteGivesTheBytesOfOneRewritePerEntry) {
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grow" : "merge");
    const std::string expected = OneAtATime(grow);
    const std::string got = InOneRewrite(grow);
    EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
    EXPECT_EQ(testing::ReadEntries(dir.File("batch.zip")).size(),
              testing::ReadEntries(dir.File("single.zip")).size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeEntriesTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.label))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Fewer entries than asked for, none asked for, or a source whose entries lie out of their
// directory's order: refused, the archive left as it was.
TEST(MergeEntriesRefusals, LeaveTheArchiveAsItWas) {
  testing::TempDir dir;
  const std::string target = dir.File("target.zip");
  const std::string source = dir.File("source.zip");
  const std::string old = BuildArchive(Old);
  // Two records of one length swapped: the directory lists b before a.
  const testing::RawZip parts = testing::BuildRawZipParts({{"a", "a"}, {"b", "b"}}, {});
  std::string reversed = parts.bytes;
  const size_t recordLength = parts.centralOffsets[1] - parts.centralOffsets[0];
  reversed.replace(parts.centralOffsets[0], recordLength,
                   parts.bytes.substr(parts.centralOffsets[1], recordLength));
  reversed.replace(parts.centralOffsets[1], recordLength,
                   parts.bytes.substr(parts.centralOffsets[0], recordLength));
  const struct {
    const char* label;
    std::string source;
    size_t count;
  } refusals[] = {
      {"too few", BuildArchive({{"a", "a"}, {"b", "b"}}), 3},
      {"none", BuildArchive({{"a", "a"}}), 0},
      {"out of order", reversed, 2},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    WriteFileBytes(source, refusal.source);
    WriteFileBytes(target, old);
    EXPECT_EQ(MergeEntries(target, source, refusal.count), BadArchive);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(GrowEntries(target, source, refusal.count), BadArchive);
    EXPECT_EQ(ReadFileBytes(target), old);
  }
}

}  // namespace
}  // namespace kolvane
