// Entries of every compression method this build writes read back exactly, and damaged data
// in each gives a damage result (never a crash, never the data passed as sound).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/method_support.h"
#include "archive/write/archive_writer.h"
#include "archive/zip_format.h"
#include "archive_read/reader_helpers.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

namespace zf = zipformat;

const uint32_t kMethods[] = {MethodStored, MethodDeflated, MethodBzip2, MethodLzma, MethodXz,
                             MethodZstd};

// Text that compresses, then bytes that do not: blocks of both kinds for every method.
std::string Content() { return SampleText(150000) + RandomBytes(40000, 11) + SampleText(30000); }

std::string WriteArchive(const TempDir& dir, uint32_t method, const std::string& data) {
  const std::string path = dir.File("m.zip");
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  EXPECT_NE(writer, nullptr);
  CalendarTime time;
  time.year = 2020;
  time.day = 1;
  EXPECT_EQ(writer->OpenEntry({.name = "data.bin",
                               .time = time,
                               .externalAttributes = 0x20,
                               .method = static_cast<int32_t>(method),
                               .level = 6}),
            Ok);
  EXPECT_EQ(writer->WriteEntryData(data.data(), static_cast<uint32_t>(data.size())), Ok);
  EXPECT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);
  return ReadFileBytes(path);
}

// Where the entry's compressed data lies in an archive of one entry written by WriteArchive.
struct DataRange {
  size_t start;
  size_t size;
};
DataRange FirstEntryData(const std::string& archive) {
  const size_t start = zf::local::FixedSize + U16At(archive, zf::local::NameLength) +
                       U16At(archive, zf::local::ExtraLength);
  return {start, U32At(archive, zf::local::CompressedSize)};
}

class MethodDamageTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (!CanWriteMethod(GetParam())) GTEST_SKIP() << WriteMethodRefusal(GetParam());
  }
  ReadOutcome Read(const std::string& archive) {
    ArchiveReader* reader = OpenArchiveBytes(dir_, archive);
    ReadOutcome refused;
    refused.open = BadArchive;
    if (reader == nullptr) return refused;
    ReaderCloser closer{reader};
    return ReadCurrent(reader, nullptr, 5000);
  }
  TempDir dir_;
};

TEST_P(MethodDamageTest, ReadsBackWhatItWrote) {
  const std::string data = Content();
  const std::string archive = WriteArchive(dir_, GetParam(), data);
  EXPECT_EQ(U16At(archive, zf::local::Method), GetParam());
  ReadOutcome outcome = Read(archive);
  EXPECT_EQ(outcome.open, Ok);
  EXPECT_EQ(outcome.lastRead, 0);
  EXPECT_EQ(outcome.close, Ok);
  EXPECT_TRUE(outcome.data == data);
}

TEST_P(MethodDamageTest, DamagedDataGivesTheDamageResult) {
  const std::string data = Content();
  const std::string archive = WriteArchive(dir_, GetParam(), data);
  const DataRange range = FirstEntryData(archive);
  ASSERT_GT(range.size, 64u);

  // (Not the first bytes, which LZMA's header gives to a version and a dictionary size that
  // may change harmlessly, nor the last, which may be padding or a stream's index after the
  // last byte of data: the reader stops at the entry's size, and the CRC-32 vouches for it.)
  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t at : {size_t{13}, range.size / 3, range.size / 2, range.size * 2 / 3}) {
    std::string bytes = archive;
    bytes[range.start + at] = static_cast<char>(bytes[range.start + at] ^ 0x5a);
    damaged.emplace_back("byte " + std::to_string(at) + " changed", bytes);
  }
  // Data cut short: the sizes in both headers say less than was written.
  for (size_t kept : {size_t{3}, range.size / 2, range.size * 3 / 4}) {
    std::string bytes = archive;
    Patch32(bytes, zf::local::CompressedSize, static_cast<uint32_t>(kept));
    Patch32(bytes, bytes.rfind("PK\x01\x02") + zf::central::CompressedSize,
            static_cast<uint32_t>(kept));
    damaged.emplace_back(std::to_string(kept) + " bytes kept", bytes);
  }
  for (const auto& [label, bytes] : damaged) {
    SCOPED_TRACE(label);
    ReadOutcome outcome = Read(bytes);
    ASSERT_EQ(outcome.open, Ok);
    const ArchiveResult lastRead = ResultOfNumber(outcome.lastRead);
    const bool damageReported = lastRead == DamagedData || lastRead == DataCutShort ||
                                lastRead == BadArchive || outcome.close == CrcError;
    EXPECT_TRUE(damageReported) << "read " << outcome.lastRead << ", close "
                                << ResultNumber(outcome.close);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodDamageTest, ::testing::ValuesIn(kMethods),
                         [](const auto& info) {
                           return std::string(CompressionMethodName(info.param));
                         });

// Each method this build lacks is named as missing from the build, not as unknown.
TEST(MethodSupport, AMethodMissingFromTheBuildIsNamedAsSuch) {
  for (uint32_t method : {MethodBzip2, MethodLzma, MethodZstd, MethodXz}) {
    const std::string name = CompressionMethodName(method);
    if (CanReadMethod(method)) {
      EXPECT_EQ(MethodRefusal(method), "");
    } else {
      EXPECT_EQ(MethodRefusal(method),
                "compression method " + std::to_string(method) + " (" + name +
                    ") is not in this build");
    }
  }
  EXPECT_EQ(MethodRefusal(6), "compression method 6 (imploded) is not supported");
  EXPECT_EQ(MethodRefusal(77), "compression method 77 is not supported");
}

}  // namespace
}  // namespace kolvane::testing
