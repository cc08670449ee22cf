// Opening and closing a reader, and the archive-wide information of its end record.
#include "archive/read/archive_reader.h"

#include <memory>
#include <new>

#include "archive/read/directory_index.h"
#include "archive/read/end_record.h"
#include "archive/read/reader_internal.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

using readerdetail::ReadExact;
using readerdetail::SeekTo;

namespace {

struct EndRecord {
  uint64_t entryCount = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint32_t commentLength = 0;
  uint64_t prefixLength = 0;  // bytes in front of the archive proper
};

// Reads and checks the end record at `position`: one disk only, matching entry counts, and a
// central directory that ends at or before the end record.
// Where the central directory must end: at the end record, or where a ZIP64 end record
// starts when one stands with its locator in front of the end record. A locator without that
// record before it leaves the directory's end unknown (BadArchive).
ArchiveResult DirectoryLimit(FILE* stream, uint64_t position, uint64_t* limit) {
  using namespace zipformat;
  *limit = position;
  unsigned char locator[zip64::LocatorSize];
  if (position < zip64::LocatorSize || SeekTo(stream, position - zip64::LocatorSize) != Ok ||
      ReadExact(stream, locator, sizeof locator) != Ok ||
      GetU32(locator) != zip64::LocatorSignature)
    return Ok;
  uint64_t start = position - zip64::LocatorSize - zip64::EndRecordFixedSize;
  unsigned char record[zip64::EndRecordFixedSize];
  if (position < zip64::LocatorSize + zip64::EndRecordFixedSize || SeekTo(stream, start) != Ok ||
      ReadExact(stream, record, sizeof record) != Ok ||
      GetU32(record) != zip64::EndRecordSignature ||
      GetU32(record + zip64::EndRecordSizeField) != zip64::EndRecordFixedSize - 12 ||
      GetU32(record + zip64::EndRecordSizeField + 4) != 0)  // no extensible data
    return BadArchive;
  *limit = start;
  return Ok;
}

ArchiveResult ReadEndRecord(FILE* stream, uint64_t position, EndRecord* record) {
  using namespace zipformat;
  unsigned char fixed[endrecord::FixedSize];
  if (SeekTo(stream, position) != Ok || ReadExact(stream, fixed, sizeof fixed) != Ok)
    return IoError;
  if (!DescribesOneDisk(fixed)) return BadArchive;
  record->entryCount = GetU16(fixed + endrecord::EntriesOnDisk);
  record->directorySize = GetU32(fixed + endrecord::DirectorySize);
  record->directoryOffset = GetU32(fixed + endrecord::DirectoryOffset);
  record->commentLength = GetU16(fixed + endrecord::CommentLength);
  uint64_t limit = position;
  ArchiveResult result = DirectoryLimit(stream, position, &limit);
  if (result != Ok) return result;
  uint64_t directoryEnd = record->directoryOffset + record->directorySize;
  if (directoryEnd > limit) return BadArchive;
  record->prefixLength = limit - directoryEnd;
  return Ok;
}

}  // namespace

ArchiveReader* ArchiveReader::Open(const std::string& path) {
  FILE* stream = platform::OpenSharedRead(path);
  if (stream == nullptr) return nullptr;
  return OpenStream(stream);
}

ArchiveReader* ArchiveReader::OpenStream(FILE* stream) {
  if (stream == nullptr) return nullptr;
  EndRecordLocation location;
  EndRecord record;
  if (FindEndRecord(stream, EndRecordChoice::NearestFitting, &location) != Ok ||
      ReadEndRecord(stream, location.position, &record) != Ok) {
    fclose(stream);
    return nullptr;
  }

  ArchiveReader* reader = new (std::nothrow) ArchiveReader;
  if (reader == nullptr) {
    fclose(stream);
    return nullptr;
  }
  reader->archiveFile = stream;
  reader->endRecordPosition = location.position;
  reader->directorySize = record.directorySize;
  reader->directoryOffset = record.directoryOffset;
  reader->prefixLength = record.prefixLength;
  reader->globalInfo.entryCount = record.entryCount;
  reader->globalInfo.commentLength = record.commentLength;
  reader->index = new (std::nothrow) DirectoryIndex;
  if (reader->index == nullptr ||
      BuildDirectoryIndex(stream, reader->prefixLength, reader->directoryOffset,
                          reader->directorySize, reader->globalInfo.entryCount,
                          reader->index) != Ok) {
    Close(reader);
    return nullptr;
  }
  GoToFirstEntry(reader);  // an unreadable first record leaves currentValid false
  return reader;
}

ArchiveResult ArchiveReader::Close(ArchiveReader* reader) {
  if (reader == nullptr) return ParameterError;
  if (reader->openEntry != nullptr) CloseCurrentEntry(reader);
  fclose(reader->archiveFile);
  delete reader->index;
  delete reader;
  return Ok;
}

ArchiveResult GetGlobalInfo(ArchiveReader* reader, GlobalInfo* info) {
  if (reader == nullptr || info == nullptr) return ParameterError;
  *info = reader->globalInfo;
  return Ok;
}

int32_t GetGlobalComment(ArchiveReader* reader, char* buffer, uint32_t bufferSize) {
  if (reader == nullptr || (buffer == nullptr && bufferSize > 0)) return ParameterError;
  uint32_t commentLength = reader->globalInfo.commentLength;
  uint32_t count = bufferSize < commentLength ? bufferSize : commentLength;
  uint64_t commentStart = reader->endRecordPosition + zipformat::endrecord::FixedSize;
  if (SeekTo(reader->archiveFile, commentStart) != Ok) return IoError;
  if (count > 0) {
    buffer[0] = '\0';
    if (ReadExact(reader->archiveFile, buffer, count) != Ok) return IoError;
  }
  if (commentLength < bufferSize) buffer[commentLength] = '\0';
  return static_cast<int32_t>(count);
}

}  // namespace kolvane
