// Finding the end of central directory record: it starts in the last 65,535 + 22 bytes of
// the file (a fixed part and a comment of at most 65,535 bytes). The tail is read once and
// scanned backwards, so the record nearest the end of the file wins.
#include <memory>
#include <new>

#include "archive/read/reader_internal.h"
#include "archive/zip_format.h"

namespace kolvane::readerdetail {

namespace {

constexpr uint64_t MaxTailSize = zipformat::MaxEndRecordSearch + zipformat::endrecord::FixedSize;

// A signature opens a usable end record only when the fixed part lies within the file and
// the comment it announces does not run past the end of the file.
bool IsEndRecordAt(const unsigned char* tail, uint64_t index, uint64_t tailSize) {
  using namespace zipformat;
  if (tailSize - index < endrecord::FixedSize) return false;
  const unsigned char* record = tail + index;
  if (GetU32(record + endrecord::Signature) != EndRecordSignature) return false;
  uint64_t commentRoom = tailSize - index - endrecord::FixedSize;
  return GetU16(record + endrecord::CommentLength) <= commentRoom;
}

}  // namespace

EndRecordLocation FindEndRecord(FILE* stream) {
  EndRecordLocation location;
  if (fseek(stream, 0, SEEK_END) != 0) return location;
  long end = ftell(stream);
  if (end < static_cast<long>(zipformat::endrecord::FixedSize)) return location;

  uint64_t fileSize = static_cast<uint64_t>(end);
  uint64_t tailSize = fileSize < MaxTailSize ? fileSize : MaxTailSize;
  uint64_t tailStart = fileSize - tailSize;
  std::unique_ptr<unsigned char[]> tail(new (std::nothrow) unsigned char[tailSize]);
  if (!tail || SeekTo(stream, tailStart) != Ok || ReadExact(stream, tail.get(), tailSize) != Ok)
    return location;

  for (uint64_t index = tailSize - zipformat::endrecord::FixedSize + 1; index-- > 0;) {
    if (IsEndRecordAt(tail.get(), index, tailSize)) {
      location.found = true;  // position 0 is an archive with nothing before its end record
      location.position = tailStart + index;
      return location;
    }
  }
  return location;
}

}  // namespace kolvane::readerdetail
