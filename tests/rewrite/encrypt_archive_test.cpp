#include "archive/write/encrypt_archive.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "archive/archive_types.h"
#include "archive/read/crypt_keys.h"
#include "archive/write/merge_archive.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildArchive;
using testing::ReadFileBytes;
using testing::U16At;
using testing::U32At;
using testing::WriteFileBytes;

class EncryptTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string plain = dir.File("plain.zip");
  std::string encrypted = dir.File("encrypted.zip");
  std::string data = testing::SampleText(5000);
  std::string before = BuildArchive({{"doc.txt", data, "", "", "note"}}, {"", false, "", "comment"});
  void SetUp() override { WriteFileBytes(plain, before); }
};

TEST_F(EncryptTest, GrowsByTwelveBytesAndDecryptsOnlyWithThePassword) {
  ASSERT_EQ(EncryptArchive(plain, encrypted, "secret"), Ok);
  std::string after = ReadFileBytes(encrypted);
  ASSERT_EQ(after.size(), before.size() + 12);
  EXPECT_EQ(U16At(after, 6), U16At(before, 6) | 1);
  EXPECT_EQ(U32At(after, 18), U32At(before, 18) + 12);
  size_t end = testing::EndRecordAt(after);
  size_t record = U32At(after, end + 16);
  EXPECT_EQ(record, U32At(before, testing::EndRecordAt(before) + 16) + 12);
  EXPECT_EQ(U16At(after, record + 8), 1u);
  EXPECT_EQ(U32At(after, record + 20), data.size() + 12);
  EXPECT_EQ(U32At(after, record + 42), 0u);
  EXPECT_EQ(after.substr(end + 22), "comment");
  EXPECT_EQ(ReadFileBytes(plain), before);  // the source is never changed

  // The decoded header ends with the CRC's two high bytes.
  CryptKeys keys;
  keys.InitKeys("secret");
  unsigned char header[12];
  for (int i = 0; i < 12; ++i) header[i] = keys.DecodeByte(static_cast<uint8_t>(after[30 + 7 + i]));
  uint32_t crc = U32At(before, 14);
  EXPECT_EQ(header[10], (crc >> 16) & 0xff);
  EXPECT_EQ(header[11], crc >> 24);

  EXPECT_EQ(testing::ReadEntries(encrypted, "secret")["doc.txt"], data);
  // A wrong password fails the check byte in all but about one case in 256.
  int wrong = 0;
  for (const char* password : {"Secret", "secreT", "x", "another"})
    wrong += testing::ReadEntries(encrypted, password)["doc.txt"] ==
             "<error " + std::to_string(ResultNumber(WrongPassword)) + ">";
  EXPECT_GE(wrong, 3);
  if (testing::PeerAvailable("unzip")) {
    EXPECT_EQ(testing::RunCommand("unzip -tqq -P secret " + testing::ShellQuote(encrypted) +
                                  " >/dev/null 2>&1"), 0);
  }
}

TEST_F(EncryptTest, TwoPassesDifferButBothDecryptAndMerge) {
  std::string second = dir.File("second.zip");
  ASSERT_EQ(EncryptArchive(plain, encrypted, "pw"), Ok);
  ASSERT_EQ(EncryptArchive(plain, second, "pw"), Ok);
  EXPECT_NE(ReadFileBytes(encrypted), ReadFileBytes(second));
  EXPECT_EQ(testing::ReadEntries(second, "pw")["doc.txt"], data);

  std::string target = dir.File("target.zip");
  WriteFileBytes(target, BuildArchive({{"plain.txt", "p"}}));
  ASSERT_EQ(MergeArchive(target, encrypted), Ok);
  auto entries = testing::ReadEntries(target, "pw");
  EXPECT_EQ(entries["doc.txt"], data);
  EXPECT_EQ(entries["plain.txt"], "p");
}

TEST_F(EncryptTest, TwoDataBytesBecomeFourteen) {
  WriteFileBytes(plain, BuildArchive({{"tiny", "ab"}}));
  ASSERT_EQ(EncryptArchive(plain, encrypted, "pw"), Ok);
  EXPECT_EQ(U32At(ReadFileBytes(encrypted), 18), 14u);
}

TEST_F(EncryptTest, FailuresLeaveNoDestination) {
  std::string truncated = before.substr(0, 30 + 7 + 100);  // ends inside the entry data
  std::string twoEntries = BuildArchive({{"a", "1"}, {"b", "2"}});
  std::string described = BuildArchive({{"a", "1", "", "", "", true}});
  // The central record alone says encrypted, or data descriptor.
  std::string centralEncrypted = BuildArchive({{"a", "1"}});
  std::string centralDescribed = centralEncrypted;
  size_t record = U32At(centralEncrypted, testing::EndRecordAt(centralEncrypted) + 16);
  testing::Patch16(centralEncrypted, record + 8, 1);
  testing::Patch16(centralDescribed, record + 8, 8);
  // A record ending with a locator's signature and 16 bytes, kept apart from the end record
  // by a gap; written flush, the directory's end would read as a ZIP64 locator.
  std::string locatorTail =
      BuildArchive({{"a", "1", "", "", std::string("PK\x06\x07", 4) + std::string(16, 'x')}});
  locatorTail.insert(testing::EndRecordAt(locatorTail), 4, '\0');
  // The fuzz finding that had both: success reported, an archive no reader accepts written.
  std::string finding = ReadFileBytes(
      KOLVANE_SOURCE_DIR "/fuzz/regressions/archive_rewrite_fuzz/rewrite-encrypt-not-one-entry.zip");
  ASSERT_FALSE(finding.empty());
  for (const std::string& input : {truncated, twoEntries, described, centralEncrypted,
                                   centralDescribed, locatorTail, finding}) {
    WriteFileBytes(plain, input);
    EXPECT_NE(EncryptArchive(plain, encrypted, "pw"), Ok);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), std::set<std::string>{"plain.zip"});
  }
  EXPECT_EQ(EncryptArchive(dir.File("missing.zip"), encrypted, "pw"), IoError);
  // An existing destination stays as it was.
  WriteFileBytes(encrypted, "old content");
  EXPECT_NE(EncryptArchive(plain, encrypted, "pw"), Ok);
  EXPECT_EQ(ReadFileBytes(encrypted), "old content");
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

TEST(EncryptDestination, ANewDestinationGetsAnOrdinaryFilesMode) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  std::string plain = dir.File("plain.zip");
  std::string encrypted = dir.File("encrypted.zip");
  testing::WriteFileBytes(plain, testing::BuildArchive({{"a", "data"}}));
  ASSERT_EQ(EncryptArchive(plain, encrypted, "pw"), Ok);
  // The same mode as a file this process creates the ordinary way.
  std::string ordinary = dir.File("ordinary");
  testing::WriteFileBytes(ordinary, "");
  EXPECT_EQ(fs::status(encrypted).permissions(), fs::status(ordinary).permissions());
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// Sources whose sizes stand in ZIP64 blocks (zip -fz; Python's force_zip64 writes both, and
// a ZIP64 end record): the encryption header grows the compressed size there, the ZIP64
// records stay, and every peer decrypts the entry.
TEST(EncryptZip64, SizesInZip64BlocksGrowThere) {
  const struct {
    const char* label;
    const char* tool;
    const char* command;  // makes plain.zip from doc.txt
  } cases[] = {
      {"zip -fz", "zip", "zip -q -fz plain.zip doc.txt"},
      {"python force_zip64", "python3",
       "python3 -c 'import zipfile\nwith zipfile.ZipFile(\"plain.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
       " o = z.open(\"doc.txt\", \"w\", force_zip64=True); o.write(open(\"doc.txt\", \"rb\").read()); o.close()'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!testing::PeerAvailable(c.tool)) continue;
    testing::TempDir dir;
    const std::string data = testing::SampleText(20000);
    WriteFileBytes(dir.File("doc.txt"), data);
    ASSERT_EQ(testing::RunCommand("cd " + testing::ShellQuote(dir.File("")) + " && " + c.command), 0);
    const std::string plain = dir.File("plain.zip");
    const std::string encrypted = dir.File("encrypted.zip");
    ASSERT_EQ(EncryptArchive(plain, encrypted, "secret"), Ok);
    auto entries = testing::ReadEntries(encrypted, "secret");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries["doc.txt"], data);
    const std::string quoted = testing::ShellQuote(encrypted);
    if (testing::PeerAvailable("unzip")) {
      EXPECT_EQ(testing::RunCommand("unzip -tqq -P secret " + quoted + " >/dev/null"), 0);
    }
    if (testing::PeerAvailable("7zz")) {
      EXPECT_EQ(testing::RunCommand("7zz t -bd -psecret " + quoted + " >/dev/null"), 0);
    }
    if (testing::PeerAvailable("python3")) {
      EXPECT_EQ(testing::RunCommand("python3 -c 'import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1]); z.setpassword(b\"secret\")\n"
                                    "sys.exit(z.testzip() is not None)' " + quoted),
                0);
    }
  }
}

}  // namespace
}  // namespace kolvane
