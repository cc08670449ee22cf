// Completing an entry's records once its data is written: what fits 32 bits goes where it
// always went; what does not goes into ZIP64 blocks or, for an entry whose local header has
// no room for 8-byte sizes, into a data descriptor after the data.
#include <cstring>
#include <new>

#include "archive/write/archive_writer.h"
#include "archive/write/writer_output.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

uint32_t Narrow(uint64_t value, bool marked) {
  return marked ? zf::zip64::Marker32 : static_cast<uint32_t>(value);
}

}  // namespace

// The central record's CRC-32, sizes, offset and flags; a ZIP64 block goes in front of the
// caller's extra field for the values that need one.
ArchiveResult ArchiveWriter::CompleteCentralRecord(bool descriptor) {
  Zip64Fields fields;
  fields.uncompressedSize = entryInputSize_;
  fields.compressedSize = entryOutputSize_;
  fields.localHeaderOffset = localHeaderOffset_;
  Zip64Marks marks;
  marks.uncompressedSize = fields.uncompressedSize >= zf::zip64::Marker32;
  marks.compressedSize = fields.compressedSize >= zf::zip64::Marker32;
  marks.localHeaderOffset = fields.localHeaderOffset >= zf::zip64::Marker32;

  unsigned char* record = centralRecord_.get();
  zf::PutU32(record + zf::central::Crc, runningCrc_);
  zf::PutU32(record + zf::central::CompressedSize,
             Narrow(fields.compressedSize, marks.compressedSize));
  zf::PutU32(record + zf::central::UncompressedSize,
             Narrow(fields.uncompressedSize, marks.uncompressedSize));
  zf::PutU32(record + zf::central::LocalHeaderOffset,
             Narrow(fields.localHeaderOffset, marks.localHeaderOffset));
  if (descriptor)
    zf::PutU16(record + zf::central::Flags, entryFlags_ | FlagDataDescriptor);
  if (marks.Any() || localZip64_)
    zf::PutU16(record + zf::central::VersionNeeded,
               VersionNeededWithZip64(entryVersionNeeded_));
  if (!marks.Any()) return Ok;

  unsigned char block[MaxZip64BlockSize];
  size_t blockLength = MakeZip64Block(fields, marks, block);
  size_t extraLength = zf::GetU16(record + zf::central::ExtraLength);
  if (extraLength + blockLength > MaxFieldLength) return ParameterError;
  size_t head = zf::central::FixedSize + entryNameLength_;
  size_t size = centralRecordSize_ + blockLength;
  std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[size]);
  if (!grown) return InternalError;
  memcpy(grown.get(), record, head);
  memcpy(grown.get() + head, block, blockLength);
  memcpy(grown.get() + head + blockLength, record + head, centralRecordSize_ - head);
  zf::PutU16(grown.get() + zf::central::ExtraLength,
             static_cast<uint32_t>(extraLength + blockLength));
  centralRecord_ = std::move(grown);
  centralRecordSize_ = static_cast<uint32_t>(size);
  return Ok;
}

// The local header's part: flag bit 3 and version 4.5 for a descriptor (its CRC-32 and sizes
// stay zero), else CRC-32 and sizes, in the local ZIP64 block where it has one.
bool ArchiveWriter::CompleteLocalHeader(bool descriptor) {
  const uint64_t local = localHeaderOffset_;
  if (descriptor) {
    unsigned char versionAndFlags[4];
    zf::PutU16(versionAndFlags, VersionNeededWithZip64(entryVersionNeeded_));
    zf::PutU16(versionAndFlags + 2, entryFlags_ | FlagDataDescriptor);
    return SeekArchive(local + zf::local::VersionNeeded) &&
           WriteArchiveBytes(versionAndFlags, sizeof versionAndFlags);
  }
  unsigned char sizes[12];
  zf::PutU32(sizes, runningCrc_);
  zf::PutU32(sizes + 4, Narrow(entryOutputSize_, localZip64_));
  zf::PutU32(sizes + 8, Narrow(entryInputSize_, localZip64_));
  if (!SeekArchive(local + zf::local::Crc) ||
      !WriteArchiveBytes(sizes, sizeof sizes))
    return false;
  if (!localZip64_) return true;
  unsigned char block[LocalZip64BlockSize];
  FillLocalZip64Block(entryInputSize_, entryOutputSize_, block);
  return SeekArchive(local + zf::local::FixedSize + entryNameLength_) &&
         WriteArchiveBytes(block, sizeof block);
}

ArchiveResult ArchiveWriter::CompleteHeaders() {
  const bool large = entryInputSize_ >= zf::zip64::Marker32 ||
                     entryOutputSize_ >= zf::zip64::Marker32;
  // An entry described after its data from the start (encrypted without a known CRC-32), or
  // one whose sizes outgrew a local header without room for them.
  const bool outgrown = large && !localZip64_;
  const bool descriptor = entryDescribedAfter_ || outgrown;
  ArchiveResult result = CompleteCentralRecord(descriptor);
  if (result != Ok) return result;
  if (descriptor) {
    // 8-byte sizes after a ZIP64 local header and for sizes that need them.
    const bool wide = large || localZip64_;
    unsigned char bytes[zf::zip64::SignedDescriptorSize];
    zf::PutU32(bytes, zf::DataDescriptorSignature);
    zf::PutU32(bytes + 4, runningCrc_);
    size_t length = 16;
    if (wide) {
      zf::PutU64(bytes + 8, entryOutputSize_);
      zf::PutU64(bytes + 16, entryInputSize_);
      length = zf::zip64::SignedDescriptorSize;
    } else {
      zf::PutU32(bytes + 8, static_cast<uint32_t>(entryOutputSize_));
      zf::PutU32(bytes + 12, static_cast<uint32_t>(entryInputSize_));
    }
    if (!WriteArchiveBytes(bytes, length)) return IoError;
    // Its local header already says all it needs unless the sizes outgrew it; on output
    // that cannot seek it keeps version 2.0, which readers of the descriptor do not mind.
    if (!outgrown || streamed_) return Ok;
  }
  uint64_t entryEnd = filePosition_;
  bool written = CompleteLocalHeader(descriptor);
  if (!SeekArchive(entryEnd) || !written) return IoError;
  return Ok;
}

}  // namespace kolvane
