/*
 * Lays out the closing records of a single-disk archive back to back in the caller's buffer.
 * NeedsZip64End decides from the figures whether the ZIP64 pair is required, and FillEndRecords
 * puts that pair first when it is needed or requested. The end record follows, with oversized
 * values replaced by markers.
 */
#include "archive/write/end_records.h"

#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

bool NeedsZip64End(const EndFigures& figures) {
  // The comparisons include the marker value: a directory of 4,294,967,294 bytes still fits, one
  // byte more does not.
  return figures.entryCount >= zf::zip64::Marker16 ||
         figures.directorySize >= zf::zip64::Marker32 ||
         figures.directoryOffset >= zf::zip64::Marker32;
}

size_t FillEndRecords(const EndFigures& figures, unsigned char* out) {
  bool zip64 = figures.keepZip64 || NeedsZip64End(figures);
  size_t at = 0;
  if (zip64) {
    unsigned char* record = out;
    zf::PutU32(record, zf::zip64::EndRecordSignature);
    // This field leaves out the 4-byte signature and its own 8 bytes, so the 56-byte record states
    // 44.
    zf::PutU64(record + zf::zip64::EndRecordSizeField, zf::zip64::EndRecordFixedSize - 12);
    zf::PutU16(record + zf::zip64::EndVersionMadeBy, zf::zip64::VersionNeeded);
    zf::PutU16(record + zf::zip64::EndVersionNeeded, zf::zip64::VersionNeeded);
    zf::PutU32(record + zf::zip64::EndDiskNumber, 0);
    zf::PutU32(record + zf::zip64::EndDirectoryDisk, 0);
    zf::PutU64(record + zf::zip64::EndEntriesOnDisk, figures.entryCount);
    zf::PutU64(record + zf::zip64::EndTotalEntries, figures.entryCount);
    zf::PutU64(record + zf::zip64::EndDirectorySize, figures.directorySize);
    zf::PutU64(record + zf::zip64::EndDirectoryOffset, figures.directoryOffset);
    // The locator must directly follow the ZIP64 end record and precede the end record, since
    // readers step back from the end record to find it. A directory at 1000 with 200 bytes makes
    // it point to 1200.
    unsigned char* locator = out + zf::zip64::EndRecordFixedSize;
    zf::PutU32(locator, zf::zip64::LocatorSignature);
    zf::PutU32(locator + zf::zip64::LocatorEndRecordDisk, 0);
    // The ZIP64 end record starts right after the directory.
    zf::PutU64(locator + zf::zip64::LocatorEndRecordOffset,
               figures.directoryOffset + figures.directorySize);
    zf::PutU32(locator + zf::zip64::LocatorTotalDisks, 1);
    at = zf::zip64::EndRecordFixedSize + zf::zip64::LocatorSize;
  }
  // Each field is narrowed by itself: when the ZIP64 records are merely kept, small figures still
  // appear here as real values.
  auto narrow16 = [](uint64_t value) {
    return value >= zf::zip64::Marker16 ? zf::zip64::Marker16 : static_cast<uint32_t>(value);
  };
  auto narrow32 = [](uint64_t value) {
    return value >= zf::zip64::Marker32 ? zf::zip64::Marker32 : static_cast<uint32_t>(value);
  };
  unsigned char* end = out + at;
  zf::PutU32(end + zf::endrecord::Signature, zf::EndRecordSignature);
  zf::PutU16(end + zf::endrecord::DiskNumber, 0);
  zf::PutU16(end + zf::endrecord::DirectoryDisk, 0);
  zf::PutU16(end + zf::endrecord::EntriesOnDisk, narrow16(figures.entryCount));
  zf::PutU16(end + zf::endrecord::TotalEntries, narrow16(figures.entryCount));
  zf::PutU32(end + zf::endrecord::DirectorySize, narrow32(figures.directorySize));
  zf::PutU32(end + zf::endrecord::DirectoryOffset, narrow32(figures.directoryOffset));
  zf::PutU16(end + zf::endrecord::CommentLength, figures.commentLength);
  // Either 22 or 98 bytes; the comment is not counted, and the caller writes it next.
  return at + zf::endrecord::FixedSize;
}

}  // namespace kolvane
