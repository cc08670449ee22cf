/*
 * Moves sizes, offsets and disk numbers between a record's narrow fields and its ZIP64 block. The
 * block does not say which values it holds, so the marks read from the fixed fields decide that,
 * and reading and building must walk the same order with the same marks.
 */
#include "archive/zip64_extra.h"

#include "archive/extra_field.h"
#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

Zip64Marks CentralZip64Marks(const unsigned char* record) {
  Zip64Marks marks;
  marks.uncompressedSize = zf::GetU32(record + zf::central::UncompressedSize) == zf::zip64::Marker32;
  marks.compressedSize = zf::GetU32(record + zf::central::CompressedSize) == zf::zip64::Marker32;
  marks.localHeaderOffset =
      zf::GetU32(record + zf::central::LocalHeaderOffset) == zf::zip64::Marker32;
  marks.diskNumberStart = zf::GetU16(record + zf::central::DiskNumberStart) == zf::zip64::Marker16;
  return marks;
}

// The offset and disk marks stay false, since a local header has neither field.
Zip64Marks LocalZip64Marks(const unsigned char* header) {
  Zip64Marks marks;
  marks.uncompressedSize = zf::GetU32(header + zf::local::UncompressedSize) == zf::zip64::Marker32;
  marks.compressedSize = zf::GetU32(header + zf::local::CompressedSize) == zf::zip64::Marker32;
  return marks;
}

ArchiveResult ApplyZip64Block(const unsigned char* extra, size_t extraLength,
                              const Zip64Marks& marks, Zip64Fields* fields) {
  if (!marks.Any()) return Ok;
  ExtraBlock block;
  if (!FindExtraBlock(extra, extraLength, ExtraZip64, &block)) return Ok;
  size_t at = 0;
  // Moves on only past marked fields, so places shift with the marks: with just the compressed
  // size and the offset marked, they stand at 0 and 8. An unmarked field keeps the caller's value.
  auto take = [&](bool marked, uint64_t* value) {
    if (!marked) return true;
    if (block.size - at < 8) return false;
    *value = zf::GetU64(block.data + at);
    at += 8;
    return *value <= zf::zip64::MaxValue;
  };
  // Stops at the first failure; fields taken before it keep their new values even though
  // BadArchive is returned.
  if (!take(marks.uncompressedSize, &fields->uncompressedSize) ||
      !take(marks.compressedSize, &fields->compressedSize) ||
      !take(marks.localHeaderOffset, &fields->localHeaderOffset))
    return BadArchive;
  if (marks.diskNumberStart) {
    if (block.size - at < 4) return BadArchive;
    fields->diskNumberStart = zf::GetU32(block.data + at);
  }
  return Ok;
}

size_t MakeZip64Block(const Zip64Fields& fields, const Zip64Marks& marks, unsigned char* out) {
  if (!marks.Any()) return 0;
  size_t at = ExtraBlockHeaderSize;
  auto put = [&](bool marked, uint64_t value) {
    if (!marked) return;
    zf::PutU64(out + at, value);
    at += 8;
  };
  put(marks.uncompressedSize, fields.uncompressedSize);
  put(marks.compressedSize, fields.compressedSize);
  put(marks.localHeaderOffset, fields.localHeaderOffset);
  if (marks.diskNumberStart) {
    zf::PutU32(out + at, fields.diskNumberStart);
    at += 4;
  }
  // The header comes last because its size is known only now: two marked sizes give at = 4 + 16 =
  // 20 and a size field of 16.
  zf::PutU16(out, ExtraZip64);
  zf::PutU16(out + 2, static_cast<uint32_t>(at - ExtraBlockHeaderSize));
  return at;
}

bool SetCompressedSize(unsigned char* field, bool uncompressedMarked, unsigned char* extra,
                       size_t extraLength, uint64_t value) {
  ExtraBlock block;
  size_t at = uncompressedMarked ? 8 : 0;
  if (zf::GetU32(field) == zf::zip64::Marker32 &&
      FindExtraBlock(extra, extraLength, ExtraZip64, &block) && block.size >= at + 8) {
    // block.data points into extra, so its distance from the start finds the same place through
    // the writable pointer.
    zf::PutU64(extra + (block.data - extra) + at, value);
    return true;
  }
  // 0xffffffff itself is refused too, because in the field it would read as a mark; 0xfffffffe is
  // the largest value that fits.
  if (value >= zf::zip64::Marker32) return false;
  zf::PutU32(field, static_cast<uint32_t>(value));
  return true;
}

}  // namespace kolvane
