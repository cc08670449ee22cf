// AES entries as 7zz writes them, damaged on purpose: the authentication code is checked
// before any byte is given out, a changed verifier reads as a wrong password, and bytes that
// change in the file after the entry was opened are still reported when it is closed.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/zip_format.h"
#include "archive_read/reader_helpers.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

class AesEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("7zz")) GTEST_SKIP() << "7zz not installed";
    data_ = RandomBytes(50000, 11);
    WriteFileBytes(dir_.File("data.bin"), data_);
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir_.path().string()) +
                         " && 7zz a -bd -bso0 -tzip -mx0 -mem=AES256 -psecret a.zip data.bin"),
              0);
    archive_ = ReadFileBytes(dir_.File("a.zip"));
    const auto* bytes = reinterpret_cast<const unsigned char*>(archive_.data());
    ASSERT_EQ(zipformat::GetU16(bytes + zipformat::local::Method), 99u);
    salt_ = zipformat::local::FixedSize + zipformat::GetU16(bytes + zipformat::local::NameLength) +
            zipformat::GetU16(bytes + zipformat::local::ExtraLength);
    stored_ = zipformat::GetU32(bytes + zipformat::local::CompressedSize);
    ASSERT_EQ(stored_, data_.size() + 16 + 2 + 10);  // stored, so the data keeps its size
  }

  ReadOutcome ReadChanged(size_t offset, const char* password = "secret") {
    std::string changed = archive_;
    changed[offset] = static_cast<char>(changed[offset] ^ 0x01);
    ArchiveReader* reader = OpenArchiveBytes(dir_, changed);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) return {};
    ReaderCloser closer{reader};
    return ReadCurrent(reader, password);
  }

  TempDir dir_;
  std::string data_;
  std::string archive_;
  size_t salt_ = 0;    // where the entry's stored data starts
  size_t stored_ = 0;  // its size: salt, verifier, encrypted data, code
};

TEST_F(AesEntryTest, DamageIsFoundBeforeAnyByteIsGivenOut) {
  struct Case {
    const char* label;
    size_t offset;
    ArchiveResult open;
  };
  const Case cases[] = {
      {"first data byte", salt_ + 18, AuthenticationFailed},
      {"middle data byte", salt_ + 18 + 25000, AuthenticationFailed},
      {"last data byte", salt_ + stored_ - 11, AuthenticationFailed},
      {"authentication code", salt_ + stored_ - 1, AuthenticationFailed},
      {"verifier", salt_ + 16, WrongPassword},
      // Another salt gives other keys, and so another verifier (or, rarely, another code).
      {"salt", salt_, WrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReadOutcome outcome = ReadChanged(c.offset);
    if (c.offset == salt_ && outcome.open == AuthenticationFailed) outcome.open = WrongPassword;
    EXPECT_EQ(outcome.open, c.open);
    EXPECT_EQ(outcome.data, "");
  }
  ArchiveReader* reader = OpenArchiveBytes(dir_, archive_);
  ASSERT_NE(reader, nullptr);
  ReaderCloser closer{reader};
  ReadOutcome sound = ReadCurrent(reader, "secret");
  EXPECT_EQ(sound.open, Ok);
  EXPECT_TRUE(sound.data == data_);
  EXPECT_EQ(sound.close, Ok);
}

TEST_F(AesEntryTest, MissingAndWrongPasswordsAreTold) {
  ArchiveReader* reader = OpenArchiveBytes(dir_, archive_);
  ASSERT_NE(reader, nullptr);
  ReaderCloser closer{reader};
  EXPECT_EQ(ReadCurrent(reader, "").open, NoPassword);
  EXPECT_EQ(ReadCurrent(reader, nullptr).open, NoPassword);
  ReadOutcome wrong = ReadCurrent(reader, "Secret");
  EXPECT_TRUE(wrong.open == WrongPassword || wrong.open == AuthenticationFailed);
  EXPECT_EQ(ReadCurrent(reader, "secret").open, Ok);
}

TEST_F(AesEntryTest, DataChangedAfterTheCheckIsReportedAtTheEnd) {
  const std::string path = dir_.File("a.zip");
  ArchiveReader* reader = ArchiveReader::Open(path);
  ASSERT_NE(reader, nullptr);
  ReaderCloser closer{reader};
  ASSERT_EQ(OpenCurrentEntry(reader, "secret"), Ok);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(salt_ + 18 + 40000);
    file.seekp(at);
    file.put(static_cast<char>(archive_[static_cast<size_t>(at)] ^ 0x55));
  }
  char block[4096];
  int32_t got;
  while ((got = ReadCurrentEntry(reader, block, sizeof block)) > 0) {
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(CloseCurrentEntry(reader), AuthenticationFailed);
}

}  // namespace
}  // namespace kolvane::testing
