// Archives built to escape the destination or to exhaust the reader: stored names with "..",
// roots, drives and backslashes, a full-length comment, an entry claiming 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/archive_types.h"
#include "operations_extract/extract_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// Every regular file under `root`, relative to it and sorted.
std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files.push_back(fs::relative(item.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

class HostileArchiveTest : public ExtractTest {};

TEST_F(HostileArchiveTest, StoredNamesNeverLeaveTheDestination) {
  const std::string archive = folder_.File("hostile.zip");
  struct Case {
    std::string stored;
    std::string written;  // under the destination
  } cases[] = {
      {"../../x1.txt", "x1.txt"},
      {"/abs/x2.txt", "abs/x2.txt"},
      {"a/../../x3.txt", "a/x3.txt"},
      {"..\\..\\x4.txt", "x4.txt"},
      {"C:\\win\\x5.txt", "win/x5.txt"},
      {"//server/share/x6.txt", "x6.txt"},
      {"./x7.txt", "x7.txt"},
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Case& c : cases) entries.push_back({c.stored, "b'" + c.written + "'"});
  if (!MakePythonZip(archive, entries)) GTEST_SKIP() << "python3 is not available";
  OpenArchive(archive);
  const std::string out = UseOutputFolder("box/out");
  fs::create_directories(out);

  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back("box/out/" + c.written);
    EXPECT_EQ(ReadFileBytes(out + c.written), c.written) << c.stored;
  }
  expected.push_back("hostile.zip");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesUnder(folder_.path()), expected);
  // The destination offered to the host is already the safe one.
  EXPECT_EQ(handler_->log.front(), "Unzip " + out + "x1.txt 128");
}

TEST_F(HostileArchiveTest, OversizedClaimsAndCommentsEndWithoutHangOrCrash) {
  std::string claims = BuildRawZip({{"huge.bin", "tiny"}}, std::string(65535, 'c'));
  ClaimUncompressedSize(claims, 0xFFFFFFFFu);
  WriteFileBytes(folder_.File("claims.zip"), claims);
  OpenArchive(folder_.File("claims.zip"));
  UseOutputFolder();
  EXPECT_EQ(control_.TestFile(u"huge.bin"), ResultNumber(CrcError));
  EXPECT_EQ(control_.ExtractToMemory(u"huge.bin"), ResultNumber(CrcError));
  EXPECT_EQ(control_.ExtractFile(u"*"), ResultNumber(CrcError));
  EXPECT_EQ(ReadFileBytes(Out("huge.bin")), "tiny");
}

}  // namespace
}  // namespace kolvane::testing

namespace kolvane::testing {
namespace {

// Many directory records that share one entry's data (a zip bomb): only the first of them
// reads; the others are damaged for testing and extraction, so nothing is written twice.
TEST_F(HostileArchiveTest, EntriesThatShareTheirDataAreRefusedAsDamaged) {
  const std::string blob = SampleText(5000);
  std::vector<RawEntry> entries;
  for (int i = 0; i < 20; ++i) entries.emplace_back("bomb" + std::to_string(10 + i) + ".txt", blob);
  RawZip bomb = BuildRawZipParts(entries, {});
  for (size_t i = 1; i < entries.size(); ++i) PutU32At(bomb.bytes, bomb.centralOffsets[i] + 42, 0);
  WriteFileBytes(folder_.File("bomb.zip"), bomb.bytes);
  OpenArchive(folder_.File("bomb.zip"));

  EXPECT_EQ(control_.TestFile(u"bomb10.txt"), 0);
  EXPECT_NE(control_.TestFile(u"bomb11.txt"), 0);
  EXPECT_NE(control_.ExtractToMemory(u"bomb29.txt"), 0);
  UseOutputFolder();
  EXPECT_NE(control_.ExtractFile(u"*"), 0);
  EXPECT_EQ(ReadFileBytes(Out("bomb10.txt")), blob);
  uintmax_t written = 0;
  for (const auto& item : fs::recursive_directory_iterator(output_))
    if (item.is_regular_file()) written += item.file_size();
  EXPECT_EQ(written, blob.size());
}

}  // namespace
}  // namespace kolvane::testing
