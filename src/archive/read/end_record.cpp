// The end record starts in the last 65,535 + 22 bytes of the file (a fixed part and a
// comment of at most 65,535 bytes). The tail is read once and scanned backwards, so the
// record nearest the end of the file whose comment fits wins.
#include "archive/read/end_record.h"

#include <memory>
#include <new>

#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr uint64_t MaxTailSize = zipformat::MaxEndRecordSearch + zipformat::endrecord::FixedSize;

// Where the record whose signature stands at `index` ends within the tail; 0 when there is
// no signature there or its fixed part or comment runs past the end of the file.
uint64_t EndRecordEnd(const unsigned char* tail, uint64_t index, uint64_t tailSize) {
  using namespace zipformat;
  if (tailSize - index < endrecord::FixedSize) return 0;
  const unsigned char* record = tail + index;
  if (GetU32(record + endrecord::Signature) != EndRecordSignature) return 0;
  uint64_t recordEnd = index + endrecord::FixedSize + GetU16(record + endrecord::CommentLength);
  return recordEnd <= tailSize ? recordEnd : 0;
}

// The record nearest the end of the tail that fits in it.
bool FindInTail(const unsigned char* tail, uint64_t tailSize, uint64_t* index, uint32_t* length) {
  for (uint64_t at = tailSize - zipformat::endrecord::FixedSize + 1; at-- > 0;) {
    uint64_t recordEnd = EndRecordEnd(tail, at, tailSize);
    if (recordEnd == 0) continue;
    *index = at;
    *length = static_cast<uint32_t>(recordEnd - at);
    return true;
  }
  return false;
}

}  // namespace

ArchiveResult FindEndRecord(FILE* stream, EndRecordLocation* location) {
  uint64_t fileSize = 0;
  if (!platform::StreamSize(stream, &fileSize)) return IoError;
  if (fileSize < zipformat::endrecord::FixedSize) return BadArchive;

  uint64_t tailSize = fileSize < MaxTailSize ? fileSize : MaxTailSize;
  uint64_t tailStart = fileSize - tailSize;
  std::unique_ptr<unsigned char[]> tail(new (std::nothrow) unsigned char[tailSize]);
  if (!tail) return IoError;
  if (platform::ReadAt(stream, tailStart, tail.get(), static_cast<size_t>(tailSize)) !=
      static_cast<int64_t>(tailSize))
    return IoError;

  uint64_t index = 0;
  if (!FindInTail(tail.get(), tailSize, &index, &location->length)) return BadArchive;
  location->position = tailStart + index;  // 0: nothing stands before the end record
  return Ok;
}

bool DescribesOneDisk(const unsigned char* record) {
  using namespace zipformat;
  return GetU16(record + endrecord::DiskNumber) == 0 &&
         GetU16(record + endrecord::DirectoryDisk) == 0 &&
         GetU16(record + endrecord::EntriesOnDisk) == GetU16(record + endrecord::TotalEntries);
}

}  // namespace kolvane
