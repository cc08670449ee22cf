#include "archive/write/archive_layout.h"

#include <algorithm>

#include "archive/read/end_record.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t Zip64LocatorSize = 20;
constexpr uint32_t Zip64ExtraId = 0x0001;
constexpr uint32_t Zip64Marker = 0xffffffff;
constexpr uint64_t DescriptorSize = 12;            // CRC-32, compressed and uncompressed size
constexpr uint64_t SignedDescriptorSize = 16;      // the same behind its optional signature

// Reads exactly `length` bytes at `offset`; false when the file is shorter or unreadable.
bool ReadExactly(FILE* stream, uint64_t offset, void* buffer, size_t length) {
  return platform::ReadAt(stream, offset, buffer, length) == static_cast<int64_t>(length);
}

// The end record and its comment, preferring one whose comment ends the file: a rewrite
// keeps the comment whole and must not take an end record copied into it.
ArchiveResult ReadEndRecord(FILE* stream, ArchiveLayout* layout, uint64_t* endStart) {
  EndRecordLocation location;
  ArchiveResult result = FindEndRecord(stream, EndRecordChoice::CommentEndsFile, &location);
  if (result != Ok) return result;
  layout->endRecord.resize(location.length);
  if (!ReadExactly(stream, location.position, layout->endRecord.data(), location.length))
    return IoError;
  *endStart = location.position;
  return Ok;
}

bool HasZip64Locator(FILE* stream, uint64_t endStart) {
  unsigned char signature[4];
  return endStart >= Zip64LocatorSize &&
         ReadExactly(stream, endStart - Zip64LocatorSize, signature, 4) &&
         zf::GetU32(signature) == Zip64LocatorSignature;
}

// Finds the central directory: right before the end record (offsets then tell the bias), or
// else at its stored offset counted from the file's start.
ArchiveResult LocateDirectory(FILE* stream, ArchiveLayout* layout, uint64_t endStart) {
  const unsigned char* end = layout->endRecord.data();
  uint64_t size = zf::GetU32(end + zf::endrecord::DirectorySize);
  uint64_t stored = zf::GetU32(end + zf::endrecord::DirectoryOffset);
  uint32_t count = zf::GetU16(end + zf::endrecord::TotalEntries);
  if (size > endStart) return BadArchive;
  uint64_t candidates[2] = {endStart - size, stored};
  for (uint64_t start : candidates) {
    if (start < stored || start + size > endStart) continue;
    unsigned char signature[4] = {0, 0, 0, 0};
    bool empty = count == 0 && size == 0;
    if (!empty && (!ReadExactly(stream, start, signature, 4) ||
                   zf::GetU32(signature) != zf::CentralRecordSignature))
      continue;
    layout->directoryStart = start;
    layout->offsetBias = start - stored;
    layout->directory.resize(static_cast<size_t>(size));
    if (!ReadExactly(stream, start, layout->directory.data(), layout->directory.size()))
      return IoError;
    return Ok;
  }
  return BadArchive;
}

bool ExtraHasField(const unsigned char* extra, size_t length, uint32_t id) {
  for (size_t at = 0; at + 4 <= length;) {
    uint32_t fieldId = zf::GetU16(extra + at);
    size_t fieldLength = zf::GetU16(extra + at + 2);
    if (fieldId == id) return true;
    at += 4 + fieldLength;
  }
  return false;
}

// Length of the data descriptor at `at`: it must repeat the central CRC-32 and sizes.
ArchiveResult DescriptorLength(FILE* stream, uint64_t at, const unsigned char* record,
                               uint64_t limit, uint64_t* length) {
  unsigned char bytes[SignedDescriptorSize];
  int64_t got = platform::ReadAt(stream, at, bytes, sizeof bytes);
  if (got < 0) return IoError;
  uint32_t crc = zf::GetU32(record + zf::central::Crc);
  uint32_t compressed = zf::GetU32(record + zf::central::CompressedSize);
  uint32_t uncompressed = zf::GetU32(record + zf::central::UncompressedSize);
  auto matches = [&](const unsigned char* fields) {
    return zf::GetU32(fields) == crc && zf::GetU32(fields + 4) == compressed &&
           zf::GetU32(fields + 8) == uncompressed;
  };
  if (got >= static_cast<int64_t>(SignedDescriptorSize) && at + SignedDescriptorSize <= limit &&
      zf::GetU32(bytes) == zf::DataDescriptorSignature && matches(bytes + 4)) {
    *length = SignedDescriptorSize;
    return Ok;
  }
  if (got >= static_cast<int64_t>(DescriptorSize) && at + DescriptorSize <= limit &&
      matches(bytes)) {
    *length = DescriptorSize;
    return Ok;
  }
  return BadArchive;
}

// Checks the local header that `record` points at and finds the entry's local byte range.
ArchiveResult ReadLocalSpan(FILE* stream, const ArchiveLayout& layout,
                            const unsigned char* record, EntrySpan* span) {
  uint64_t stored = zf::GetU32(record + zf::central::LocalHeaderOffset);
  uint64_t limit = layout.directoryStart;
  span->localStart = stored + layout.offsetBias;
  if (span->localStart + zf::local::FixedSize > limit) return BadArchive;
  unsigned char header[zf::local::FixedSize];
  if (!ReadExactly(stream, span->localStart, header, sizeof header)) return IoError;
  if (zf::GetU32(header) != zf::LocalHeaderSignature) return BadArchive;
  size_t nameLength = zf::GetU16(header + zf::local::NameLength);
  size_t extraLength = zf::GetU16(header + zf::local::ExtraLength);
  uint64_t dataStart = span->localStart + zf::local::FixedSize + nameLength + extraLength;
  if (dataStart > limit) return BadArchive;
  std::vector<unsigned char> nameAndExtra(nameLength + extraLength);
  if (!ReadExactly(stream, span->localStart + zf::local::FixedSize, nameAndExtra.data(),
                   nameAndExtra.size()))
    return IoError;
  if (std::string(nameAndExtra.begin(), nameAndExtra.begin() + nameLength) != span->name)
    return BadArchive;  // the directory points at another entry's header

  span->localFlags = zf::GetU16(header + zf::local::Flags);
  span->crc = zf::GetU32(record + zf::central::Crc);
  span->compressedSize = zf::GetU32(record + zf::central::CompressedSize);
  uint64_t dataEnd = dataStart + span->compressedSize;
  if (dataEnd > limit) return BadArchive;
  if ((span->localFlags & FlagDataDescriptor) == 0) {
    if (zf::GetU32(header + zf::local::CompressedSize) != span->compressedSize ||
        zf::GetU32(header + zf::local::Crc) != span->crc)
      return BadArchive;
    span->localEnd = dataEnd;
    return Ok;
  }
  // Eight-byte descriptor sizes would follow a ZIP64 local header.
  if (ExtraHasField(nameAndExtra.data() + nameLength, extraLength, Zip64ExtraId))
    return BadArchive;
  uint64_t descriptor = 0;
  ArchiveResult result = DescriptorLength(stream, dataEnd, record, limit, &descriptor);
  span->localEnd = dataEnd + descriptor;
  return result;
}

// Walks the central records; they must fill the directory exactly and match the end record.
ArchiveResult ReadEntries(FILE* stream, ArchiveLayout* layout) {
  const unsigned char* end = layout->endRecord.data();
  if (!DescribesOneDisk(end)) return BadArchive;
  uint32_t count = zf::GetU16(end + zf::endrecord::TotalEntries);
  const std::vector<unsigned char>& directory = layout->directory;
  size_t at = 0;
  layout->entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (at + zf::central::FixedSize > directory.size()) return BadArchive;
    const unsigned char* record = directory.data() + at;
    if (zf::GetU32(record) != zf::CentralRecordSignature) return BadArchive;
    size_t nameLength = zf::GetU16(record + zf::central::NameLength);
    size_t length = zf::central::FixedSize + nameLength +
                    zf::GetU16(record + zf::central::ExtraLength) +
                    zf::GetU16(record + zf::central::CommentLength);
    if (at + length > directory.size()) return BadArchive;
    if (zf::GetU32(record + zf::central::CompressedSize) == Zip64Marker ||
        zf::GetU32(record + zf::central::UncompressedSize) == Zip64Marker ||
        zf::GetU32(record + zf::central::LocalHeaderOffset) == Zip64Marker)
      return BadArchive;
    EntrySpan span;
    span.recordOffset = at;
    span.recordLength = static_cast<uint32_t>(length);
    const char* name = reinterpret_cast<const char*>(record + zf::central::FixedSize);
    span.name.assign(name, nameLength);
    ArchiveResult result = ReadLocalSpan(stream, *layout, record, &span);
    if (result != Ok) return result;
    layout->entries.push_back(std::move(span));
    at += length;
  }
  return at == directory.size() ? Ok : BadArchive;
}

// Orders the entries by position and refuses any two that share bytes.
ArchiveResult OrderEntries(ArchiveLayout* layout) {
  std::vector<size_t>& order = layout->fileOrder;
  order.resize(layout->entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout->entries[a].localStart < layout->entries[b].localStart;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    if (layout->entries[order[i]].localStart < layout->entries[order[i - 1]].localEnd)
      return BadArchive;
  }
  layout->prefixEnd =
      order.empty() ? layout->directoryStart : layout->entries[order[0]].localStart;
  return Ok;
}

}  // namespace

ArchiveResult ReadArchiveLayout(FILE* stream, ArchiveLayout* layout) {
  *layout = ArchiveLayout();
  if (!platform::StreamSize(stream, &layout->fileSize)) return IoError;
  uint64_t endStart = 0;
  ArchiveResult result = ReadEndRecord(stream, layout, &endStart);
  if (result != Ok) return result;
  if (HasZip64Locator(stream, endStart)) return BadArchive;
  result = LocateDirectory(stream, layout, endStart);
  if (result != Ok) return result;
  result = ReadEntries(stream, layout);
  if (result != Ok) return result;
  return OrderEntries(layout);
}

std::string ArchiveComment(const ArchiveLayout& layout) {
  return std::string(layout.endRecord.begin() + zf::endrecord::FixedSize, layout.endRecord.end());
}

}  // namespace kolvane
