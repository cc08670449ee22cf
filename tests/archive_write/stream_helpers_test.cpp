// Little-endian fields and block copies on stdio streams.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/write/stream_helpers.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// A stream open for reading and writing on a file holding `content`, positioned at its start.
FILE* StreamWith(const TempDir& dir, const std::string& name, const std::string& content) {
  WriteFileBytes(dir.File(name), content);
  return fopen(dir.File(name).c_str(), "r+b");
}

TEST(StreamHelpers, FieldsReadLittleEndianWithMissingBytesAsZero) {
  TempDir dir;
  FILE* stream = StreamWith(dir, "fields", std::string("\x50\x4b\x03\x04\x14\x00\xaa\xbb\xcc", 9));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadU32LE(stream), 0x04034b50u);
  EXPECT_EQ(ReadU16LE(stream), 20u);
  EXPECT_EQ(ReadU32LE(stream), 0x00ccbbaau);  // only three bytes were left
  EXPECT_EQ(ReadU16LE(stream), 0u);           // at the end of the file
  fclose(stream);
}

TEST(StreamHelpers, WrittenFieldsReadBack) {
  TempDir dir;
  FILE* stream = StreamWith(dir, "written", "");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(WriteU16LE(stream, 0x12345678));  // the low 16 bits only
  EXPECT_TRUE(WriteU32LE(stream, 0xdeadbeef));
  rewind(stream);
  EXPECT_EQ(ReadU16LE(stream), 0x5678u);
  EXPECT_EQ(ReadU32LE(stream), 0xdeadbeefu);
  fclose(stream);
  EXPECT_EQ(ReadFileBytes(dir.File("written")), std::string("\x78\x56\xef\xbe\xad\xde", 6));
}

TEST(StreamHelpers, CopyBytesCopiesExactlyTheCount) {
  TempDir dir;
  const std::string data = RandomBytes(100000, 5);  // several buffers' worth
  struct Case {
    int64_t skip, count;
    ArchiveResult result;
    size_t copied;
  };
  const Case cases[] = {
      {0, 100000, Ok, 100000}, {17, 70001, Ok, 70001}, {0, 0, Ok, 0}, {0, -5, Ok, 0},
      {90000, 20000, IoError, 10000},  // the source ends early: what was read is written
  };
  for (const Case& c : cases) {
    FILE* source = StreamWith(dir, "source", data);
    FILE* destination = StreamWith(dir, "destination", "");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    fseek(source, static_cast<long>(c.skip), SEEK_SET);
    EXPECT_EQ(CopyBytes(source, destination, c.count), c.result) << c.count;
    fclose(source);
    fclose(destination);
    EXPECT_EQ(ReadFileBytes(dir.File("destination")), data.substr(c.skip, c.copied)) << c.count;
  }
}

}  // namespace
}  // namespace kolvane::testing
