// Rewrites of archives with ZIP64 records they cannot trust: refused, the archive left
// byte for byte as it was; with records that add up, the rewrite goes through.
#include <gtest/gtest.h>

#include "archive/write/remove_entry.h"
#include "archive/zip_format.h"
#include "rewrite/rewrite_checks.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

namespace zf = zipformat;

std::string U64(uint64_t value) {
  std::string bytes(8, '\0');
  zf::PutU64(reinterpret_cast<unsigned char*>(bytes.data()), value);
  return bytes;
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  zf::PutU32(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
}

// Entries "z" (sizes in the central ZIP64 block `block`, local sizes in `localBlock` when
// given) and "after"; with `zip64End`, a ZIP64 end record (count `count`) and its locator
// (pointing `locatorShift` bytes off) before the end record, whose fields are markers.
std::string Archive(const std::string& block, const std::string& localBlock = "",
                    bool zip64End = false, uint64_t count = 2, int64_t locatorShift = 0) {
  testing::RawEntry entry("z", "zip64 data");
  entry.centralExtra = block;
  entry.localExtra = localBlock;
  testing::RawZip zip = testing::BuildRawZipParts({entry, {"after", "after data"}}, {});
  std::string& bytes = zip.bytes;
  for (uint32_t field : {zf::central::CompressedSize, zf::central::UncompressedSize})
    Put32(bytes, zip.centralOffsets[0] + field, 0xffffffff);
  if (!localBlock.empty())
    for (uint32_t field : {zf::local::CompressedSize, zf::local::UncompressedSize})
      Put32(bytes, zip.localOffsets[0] + field, 0xffffffff);
  if (!zip64End) return bytes;
  const uint64_t start = zip.centralOffsets[0];
  const uint64_t end = zip.endRecordOffset;
  std::string record = std::string("PK\x06\x06", 4) + U64(44) + std::string("\x2d\x00\x2d\x00", 4) +
                       std::string(8, '\0') + U64(count) + U64(count) + U64(end - start) + U64(start);
  std::string locator = std::string("PK\x06\x07", 4) + std::string(4, '\0') +
                        U64(end + locatorShift) + std::string("\x01\x00\x00\x00", 4);
  std::string tail = bytes.substr(end);
  Put32(tail, zf::endrecord::DirectoryOffset, 0xffffffff);
  return bytes.substr(0, end) + record + locator + tail;
}

TEST(Zip64Layout, RewritesRefuseWhatDoesNotAddUp) {
  const std::string header("\x01\x00\x10\x00", 4);
  const std::string truth = header + U64(10) + U64(10);
  const struct {
    const char* label;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"true values", Archive(truth), true},
      {"true values everywhere", Archive(truth, truth, true), true},
      {"one value for two marked fields", Archive(std::string("\x01\x00\x08\x00", 4) + U64(10)), false},
      {"a value of 2^63", Archive(header + U64(1ull << 63) + U64(10)), false},
      {"sizes past the file", Archive(header + U64(1ull << 40) + U64(1ull << 40)), false},
      {"local block disagrees", Archive(truth, header + U64(10) + U64(11)), false},
      {"ZIP64 count disagrees", Archive(truth, "", true, 3), false},
      {"locator points elsewhere", Archive(truth, "", true, 2, -4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const std::string path = dir.File("a.zip");
    testing::WriteFileBytes(path, c.bytes);
    RemovalOutcome outcome;
    const ArchiveResult removed = RemoveEntry(path, "after", &outcome);
    if (!c.accepted) {
      EXPECT_EQ(removed, RemoveRefused);
      EXPECT_EQ(testing::ReadFileBytes(path), c.bytes);
      continue;
    }
    ASSERT_EQ(removed, Ok);
    auto entries = testing::ReadEntries(path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries["z"], "zip64 data");
    EXPECT_TRUE(testing::UnzipAccepts(path));
    EXPECT_TRUE(testing::PythonAccepts(path));
  }
}

}  // namespace
}  // namespace kolvane
