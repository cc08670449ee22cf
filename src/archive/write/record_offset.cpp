#include "archive/write/record_offset.h"

#include "archive/extra_field.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

ArchiveResult RecordWithOffset(const unsigned char* record, size_t length, uint64_t storedOffset,
                               std::vector<unsigned char>* out) {
  out->assign(record, record + length);
  unsigned char* fixed = out->data();
  size_t nameLength = zf::GetU16(fixed + zf::central::NameLength);
  size_t extraLength = zf::GetU16(fixed + zf::central::ExtraLength);
  const unsigned char* extra = record + zf::central::FixedSize + nameLength;
  Zip64Marks marks = CentralZip64Marks(record);
  ExtraBlock block;
  bool hasBlock = FindExtraBlock(extra, extraLength, ExtraZip64, &block);

  // The record keeps its offset in the ZIP64 block: the new one goes there too.
  size_t offsetAt = (marks.uncompressedSize ? 8 : 0) + (marks.compressedSize ? 8 : 0);
  if (marks.localHeaderOffset && hasBlock && block.size >= offsetAt + 8) {
    size_t blockAt = static_cast<size_t>(block.data - record);
    zf::PutU64(fixed + blockAt + offsetAt, storedOffset);
    return Ok;
  }
  if (storedOffset < zf::zip64::Marker32) {
    zf::PutU32(fixed + zf::central::LocalHeaderOffset, static_cast<uint32_t>(storedOffset));
    return Ok;
  }

  // The offset no longer fits: a new ZIP64 block with the fields it had and the offset
  // replaces the old one, first in the extra field.
  Zip64Fields fields;
  fields.uncompressedSize = zf::GetU32(record + zf::central::UncompressedSize);
  fields.compressedSize = zf::GetU32(record + zf::central::CompressedSize);
  fields.diskNumberStart = zf::GetU16(record + zf::central::DiskNumberStart);
  if (ApplyZip64Block(extra, extraLength, marks, &fields) != Ok) return BadArchive;
  fields.localHeaderOffset = storedOffset;
  // Markers without a block held true 32-bit values: they go into the new block as such.
  marks.localHeaderOffset = true;
  unsigned char newBlock[MaxZip64BlockSize];
  size_t newBlockLength = MakeZip64Block(fields, marks, newBlock);

  std::vector<unsigned char> otherBlocks(extra, extra + extraLength);
  if (hasBlock) {
    size_t blockStart = static_cast<size_t>(block.data - extra) - ExtraBlockHeaderSize;
    otherBlocks.erase(otherBlocks.begin() + blockStart,
                      otherBlocks.begin() + blockStart + ExtraBlockHeaderSize + block.size);
  }
  size_t newExtraLength = newBlockLength + otherBlocks.size();
  if (newExtraLength > 0xffff) return BadArchive;

  std::vector<unsigned char> rebuilt(record, record + zf::central::FixedSize + nameLength);
  rebuilt.insert(rebuilt.end(), newBlock, newBlock + newBlockLength);
  rebuilt.insert(rebuilt.end(), otherBlocks.begin(), otherBlocks.end());
  rebuilt.insert(rebuilt.end(), extra + extraLength, record + length);  // the comment
  unsigned char* head = rebuilt.data();
  zf::PutU32(head + zf::central::LocalHeaderOffset, zf::zip64::Marker32);
  zf::PutU16(head + zf::central::ExtraLength, static_cast<uint32_t>(newExtraLength));
  if (zf::GetU16(head + zf::central::VersionNeeded) < zf::zip64::VersionNeeded)
    zf::PutU16(head + zf::central::VersionNeeded, zf::zip64::VersionNeeded);
  *out = std::move(rebuilt);
  return Ok;
}

}  // namespace kolvane
