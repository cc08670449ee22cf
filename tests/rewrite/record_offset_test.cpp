// A central record moved by a rewrite: its local header offset lands in the 32-bit field, or
// in the ZIP64 block where the record keeps it there or where it reaches 4 GiB, with every
// other value, block and the comment kept.
#include "archive/write/record_offset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/extra_field.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"

namespace kolvane {
namespace {

namespace zf = zipformat;

// 5,368,709,120, which is past the 4,294,967,295 that a 32-bit field can hold. The ull suffix
// keeps the shift from overflowing an int.
constexpr uint64_t FiveGiB = 5ull << 30;
// The explicit length of 9 is needed because the bytes contain a zero, where a plain C string
// would end after three. The block is a two-byte id, the length 5 in little-endian order and five
// bytes of data.
const std::string Timestamp("UT\x05\x00\x01\x10\x20\x30\x40", 9);

std::string U64(uint64_t value) {
  std::string bytes(8, '\0');
  zf::PutU64(reinterpret_cast<unsigned char*>(bytes.data()), value);
  return bytes;
}

// A record named "name" with comment "note", the given 32-bit size fields and offset, and
// `extra` as its extra field.
std::vector<unsigned char> Record(uint32_t compressed, uint32_t uncompressed, uint32_t offset,
                                  const std::string& extra) {
  // The vector starts zeroed, so header fields not set below read as 0.
  std::vector<unsigned char> record(zf::central::FixedSize);
  unsigned char* r = record.data();
  zf::PutU32(r, zf::CentralRecordSignature);
  zf::PutU16(r + zf::central::VersionNeeded, 20);
  zf::PutU32(r + zf::central::Crc, 0x12345678);
  zf::PutU32(r + zf::central::CompressedSize, compressed);
  zf::PutU32(r + zf::central::UncompressedSize, uncompressed);
  zf::PutU16(r + zf::central::NameLength, 4);
  zf::PutU16(r + zf::central::ExtraLength, static_cast<uint32_t>(extra.size()));
  zf::PutU16(r + zf::central::CommentLength, 4);
  zf::PutU32(r + zf::central::LocalHeaderOffset, offset);
  // The tail must follow the order and lengths written above, because Decode finds each part by
  // adding up those lengths.
  std::string tail = "name" + extra + "note";
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

struct Decoded {
  Zip64Fields fields;
  uint32_t versionNeeded = 0;
  std::string name, extra, comment;
};

// Splits a record back into its parts using the record's own length fields. The checks are EXPECTs
// because ASSERT cannot be used in a function that returns a value, so decoding carries on after a
// mismatch.
Decoded Decode(const std::vector<unsigned char>& record) {
  Decoded d;
  const unsigned char* r = record.data();
  size_t name = zf::GetU16(r + zf::central::NameLength);
  size_t extra = zf::GetU16(r + zf::central::ExtraLength);
  size_t comment = zf::GetU16(r + zf::central::CommentLength);
  EXPECT_EQ(record.size(), zf::central::FixedSize + name + extra + comment);
  // The 32-bit values go in first, and ApplyZip64Block then works on them with the marks taken
  // from the same record. A value that the block does not hold thus stays as the fixed field gave
  // it.
  d.fields.compressedSize = zf::GetU32(r + zf::central::CompressedSize);
  d.fields.uncompressedSize = zf::GetU32(r + zf::central::UncompressedSize);
  d.fields.localHeaderOffset = zf::GetU32(r + zf::central::LocalHeaderOffset);
  EXPECT_EQ(ApplyZip64Block(r + zf::central::FixedSize + name, extra, CentralZip64Marks(r),
                            &d.fields),
            Ok);
  d.versionNeeded = zf::GetU16(r + zf::central::VersionNeeded);
  const char* text = reinterpret_cast<const char*>(r + zf::central::FixedSize);
  d.name.assign(text, name);
  d.extra.assign(text + name, extra);
  d.comment.assign(text + name + extra, comment);
  return d;
}

TEST(RecordOffset, LandsWhereReadersLookForIt) {
  const uint32_t M = zf::zip64::Marker32;
  // Id 1, length 16, then two values: uncompressed 7000 comes before compressed 6000, the reverse
  // of the argument order of Record.
  const std::string sizesBlock = std::string("\x01\x00\x10\x00", 4) + U64(7000) + U64(6000);
  // Id 1 and length 8: the block holds an offset alone, because only the offset field of its
  // record carries the marker.
  const std::string offsetBlock = std::string("\x01\x00\x08\x00", 4) + U64(123);
  const struct {
    const char* label;
    std::vector<unsigned char> record;
    uint64_t offset;
    uint64_t compressed, uncompressed;  // as read back
    // The ZIP64 block is expected in front of the other blocks, even where it stood behind
    // Timestamp before. Its length counts 8 bytes for each value: 8 for an offset alone, 24 (0x18)
    // with both sizes. Sizes that equal the marker must move into a new block too, or a reader
    // would take the offset for a size.
    std::string extra;                  // the extra field afterwards
    // Rises from 20 to 45 where the offset needs a new or longer block, and stays at 20 where an
    // existing offset is only overwritten.
    uint32_t versionNeeded;
  } cases[] = {
      {"fits the field", Record(10, 20, 99, Timestamp), 4000, 10, 20, Timestamp, 20},
      {"just below the marker", Record(10, 20, 99, ""), M - 1, 10, 20, "", 20},
      {"reaches the marker: a new block", Record(10, 20, 99, Timestamp), M, 10, 20,
       std::string("\x01\x00\x08\x00", 4) + U64(M) + Timestamp, 45},
      {"past 4 GiB: a new block before the others", Record(10, 20, 99, Timestamp), FiveGiB, 10,
       20, std::string("\x01\x00\x08\x00", 4) + U64(FiveGiB) + Timestamp, 45},
      {"after the sizes of an existing block", Record(M, M, 99, Timestamp + sizesBlock), FiveGiB,
       6000, 7000, std::string("\x01\x00\x18\x00", 4) + U64(7000) + U64(6000) + U64(FiveGiB) + Timestamp,
       45},
      {"in the block that holds it, even when small", Record(10, 20, M, offsetBlock), 4000, 10,
       20, std::string("\x01\x00\x08\x00", 4) + U64(4000), 20},
      {"sizes of all ones without a block stay true values", Record(M, M, 99, ""), FiveGiB, M, M,
       std::string("\x01\x00\x18\x00", 4) + U64(M) + U64(M) + U64(FiveGiB), 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<unsigned char> moved;
    // ASSERT ends the test here, since Decode would otherwise read from a vector that may be
    // empty.
    ASSERT_EQ(RecordWithOffset(c.record.data(), c.record.size(), c.offset, &moved), Ok);
    Decoded d = Decode(moved);
    EXPECT_EQ(d.fields.localHeaderOffset, c.offset);
    EXPECT_EQ(d.fields.compressedSize, c.compressed);
    EXPECT_EQ(d.fields.uncompressedSize, c.uncompressed);
    EXPECT_EQ(d.extra, c.extra);
    EXPECT_EQ(d.versionNeeded, c.versionNeeded);
    EXPECT_EQ(d.name, "name");
    EXPECT_EQ(d.comment, "note");
    EXPECT_EQ(zf::GetU32(moved.data() + zf::central::Crc), 0x12345678u);
  }
}

// The extra field is 65,531 bytes long, 4 short of the 16-bit limit of 65,535. Offset 4000 fits
// the 32-bit field and needs no block, so it succeeds. An offset of 5 GiB needs a block of 12
// bytes, which would make 65,543.
TEST(RecordOffset, AnExtraFieldWithoutRoomForTheBlockIsRefused) {
  std::string full(0xffff - 4, 'x');
  full.replace(0, 4, std::string("\xfe\xca\xf7\xff", 4));  // one block of 65,527 bytes
  std::vector<unsigned char> record = Record(10, 20, 99, full);
  std::vector<unsigned char> moved;
  EXPECT_EQ(RecordWithOffset(record.data(), record.size(), 4000, &moved), Ok);
  EXPECT_EQ(RecordWithOffset(record.data(), record.size(), FiveGiB, &moved), BadArchive);
}

}  // namespace
}  // namespace kolvane
