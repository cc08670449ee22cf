// The end record's figures and, behind the locator, the ZIP64 end record's: each 32-bit
// field of the end record either holds all ones or agrees with its ZIP64 counterpart.
#include "archive/read/end_record.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

bool ReadExactlyAt(FILE* stream, uint64_t position, unsigned char* buffer, size_t length) {
  return platform::ReadAt(stream, position, buffer, length) == static_cast<int64_t>(length);
}

// A 32-bit figure of the end record, checked against the ZIP64 record's: the marker defers
// to it, any other value must equal it.
bool Agrees(uint64_t narrow, uint64_t marker, uint64_t wide) {
  return narrow == marker || narrow == wide;
}

// Finds the ZIP64 end record that ends where its locator at `locatorPosition` starts: right
// in front of the locator without extensible data (every writer's layout), or else at the
// locator's stored offset. Its position in *recordPosition.
ArchiveResult FindZip64Record(FILE* stream, uint64_t locatorPosition, uint64_t storedOffset,
                              unsigned char* record, uint64_t* recordPosition) {
  uint64_t candidates[2] = {locatorPosition - zf::zip64::EndRecordFixedSize, storedOffset};
  for (uint64_t candidate : candidates) {
    if (locatorPosition < zf::zip64::EndRecordFixedSize ||
        candidate > locatorPosition - zf::zip64::EndRecordFixedSize)
      continue;
    if (!ReadExactlyAt(stream, candidate, record, zf::zip64::EndRecordFixedSize)) return IoError;
    uint64_t recordSize = zf::GetU64(record + zf::zip64::EndRecordSizeField);
    if (zf::GetU32(record) != zf::zip64::EndRecordSignature ||
        recordSize > locatorPosition - candidate - 12 ||
        candidate + 12 + recordSize != locatorPosition)
      continue;
    *recordPosition = candidate;
    return Ok;
  }
  return BadArchive;
}

ArchiveResult ReadZip64Figures(FILE* stream, uint64_t position, const unsigned char* end,
                               DirectoryFigures* figures) {
  unsigned char locator[zf::zip64::LocatorSize];
  uint64_t locatorPosition = position - zf::zip64::LocatorSize;
  if (!ReadExactlyAt(stream, locatorPosition, locator, sizeof locator)) return IoError;
  uint64_t storedRecordOffset = zf::GetU64(locator + zf::zip64::LocatorEndRecordOffset);
  if (zf::GetU32(locator + zf::zip64::LocatorEndRecordDisk) != 0 ||
      zf::GetU32(locator + zf::zip64::LocatorTotalDisks) > 1)
    return BadArchive;

  unsigned char record[zf::zip64::EndRecordFixedSize];
  uint64_t recordPosition = 0;
  ArchiveResult found =
      FindZip64Record(stream, locatorPosition, storedRecordOffset, record, &recordPosition);
  if (found != Ok) return found;
  uint64_t count = zf::GetU64(record + zf::zip64::EndTotalEntries);
  uint64_t size = zf::GetU64(record + zf::zip64::EndDirectorySize);
  uint64_t offset = zf::GetU64(record + zf::zip64::EndDirectoryOffset);
  if (zf::GetU32(record + zf::zip64::EndDiskNumber) != 0 ||
      zf::GetU32(record + zf::zip64::EndDirectoryDisk) != 0 ||
      zf::GetU64(record + zf::zip64::EndEntriesOnDisk) != count || count > zf::zip64::MaxValue ||
      size > zf::zip64::MaxValue || offset > zf::zip64::MaxValue)
    return BadArchive;
  if (!Agrees(zf::GetU16(end + zf::endrecord::TotalEntries), zf::zip64::Marker16, count) ||
      !Agrees(zf::GetU32(end + zf::endrecord::DirectorySize), zf::zip64::Marker32, size) ||
      !Agrees(zf::GetU32(end + zf::endrecord::DirectoryOffset), zf::zip64::Marker32, offset))
    return BadArchive;
  if (offset + size > recordPosition) return BadArchive;
  uint64_t prefix = recordPosition - (offset + size);
  // The locator counts from the file's start or, like the directory, from behind a stub.
  if (storedRecordOffset != recordPosition && storedRecordOffset + prefix != recordPosition)
    return BadArchive;

  figures->entryCount = count;
  figures->directorySize = size;
  figures->directoryOffset = offset;
  figures->directoryLimit = recordPosition;
  figures->prefixLength = prefix;
  figures->hasZip64Record = true;
  return Ok;
}

}  // namespace

ArchiveResult ReadDirectoryFigures(FILE* stream, uint64_t position, DirectoryFigures* figures) {
  *figures = DirectoryFigures();
  unsigned char end[zf::endrecord::FixedSize];
  if (!ReadExactlyAt(stream, position, end, sizeof end)) return IoError;
  if (!DescribesOneDisk(end)) return BadArchive;

  unsigned char signature[4];
  if (position >= zf::zip64::LocatorSize &&
      ReadExactlyAt(stream, position - zf::zip64::LocatorSize, signature, sizeof signature) &&
      zf::GetU32(signature) == zf::zip64::LocatorSignature) {
    const ArchiveResult wide = ReadZip64Figures(stream, position, end, figures);
    if (wide != BadArchive) return wide;
    // Bytes that only look like a locator (an entry comment can end with them): without a
    // ZIP64 end record behind them that agrees, the 32-bit end record stands on its own.
    *figures = DirectoryFigures();
  }

  figures->entryCount = zf::GetU16(end + zf::endrecord::TotalEntries);
  figures->directorySize = zf::GetU32(end + zf::endrecord::DirectorySize);
  figures->directoryOffset = zf::GetU32(end + zf::endrecord::DirectoryOffset);
  figures->directoryLimit = position;
  uint64_t directoryEnd = figures->directoryOffset + figures->directorySize;
  if (directoryEnd > position) return BadArchive;
  figures->prefixLength = position - directoryEnd;
  return Ok;
}

}  // namespace kolvane
