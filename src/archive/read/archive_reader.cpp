// Opening and closing a reader, and the archive-wide information of its end record.
#include "archive/read/archive_reader.h"

#include <memory>
#include <new>

#include "archive/read/directory_index.h"
#include "archive/read/end_record.h"
#include "archive/read/reader_internal.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

using readerdetail::ReadExactAt;

namespace {

// The directory must be exactly `count` records that fill its `size` bytes: an end record
// that claims more or fewer entries than the directory holds would give a partial view of
// the archive, reported as whole. So would a record that the steps through the directory
// refuse later (a ZIP64 block without the values it is marked to hold, or with one past
// 2^63): it is refused here, and the archive with it.
ArchiveResult CheckDirectoryWalk(FILE* stream, uint64_t start, uint64_t size, uint64_t count) {
  using namespace zipformat;
  // Room for the longest record: three variable parts of up to 65,535 bytes each.
  constexpr uint64_t BlockSize = 1 << 18;
  const size_t allocated = static_cast<size_t>(size < BlockSize ? size : BlockSize);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[allocated + 1]);
  if (!block) return IoError;
  uint64_t blockStart = 0;
  size_t blockLength = 0;
  // Makes the `length` bytes at `at` readable in the block.
  auto load = [&](uint64_t at, uint64_t length) {
    if (at >= blockStart && at + length <= blockStart + blockLength) return true;
    blockStart = at;
    blockLength = static_cast<size_t>(size - at < allocated ? size - at : allocated);
    return platform::ReadAt(stream, start + at, block.get(), blockLength) ==
           static_cast<int64_t>(blockLength);
  };
  uint64_t records = 0;
  for (uint64_t at = 0; at < size; ++records) {
    if (records == count || size - at < central::FixedSize) return BadArchive;
    if (!load(at, central::FixedSize)) return IoError;
    const unsigned char* record = block.get() + (at - blockStart);
    if (GetU32(record) != CentralRecordSignature) return BadArchive;
    const uint32_t nameLength = GetU16(record + central::NameLength);
    const uint32_t extraLength = GetU16(record + central::ExtraLength);
    uint64_t length = uint64_t{central::FixedSize} + nameLength + extraLength +
                      GetU16(record + central::CommentLength);
    if (length > size - at) return BadArchive;
    if (!load(at, length)) return IoError;
    record = block.get() + (at - blockStart);
    const Zip64Marks marks = CentralZip64Marks(record);
    Zip64Fields fields;
    if (marks.Any() && extraLength > 0 &&
        ApplyZip64Block(record + central::FixedSize + nameLength, extraLength, marks, &fields) != Ok)
      return BadArchive;
    at += length;
  }
  return records == count ? Ok : BadArchive;
}

}  // namespace

ArchiveReader* ArchiveReader::Open(const std::string& path) {
  // Reading never writes: the journal of an append that was cut short is left to the next
  // rewrite, which holds the archive's lock.
  FILE* stream = platform::OpenSharedRead(path);
  if (stream == nullptr) return nullptr;
  return OpenStream(stream);
}

ArchiveReader* ArchiveReader::OpenStream(FILE* stream) {
  if (stream == nullptr) return nullptr;
  EndRecordLocation location;
  DirectoryFigures figures;
  if (FindEndRecord(stream, &location) != Ok ||
      ReadDirectoryFigures(stream, location.position, &figures) != Ok ||
      CheckDirectoryWalk(stream, figures.prefixLength + figures.directoryOffset,
                         figures.directorySize, figures.entryCount) != Ok) {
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
  reader->directorySize = figures.directorySize;
  reader->directoryOffset = figures.directoryOffset;
  reader->prefixLength = figures.prefixLength;
  reader->globalInfo.entryCount = figures.entryCount;
  reader->globalInfo.commentLength = location.length - zipformat::endrecord::FixedSize;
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
  if (reader == nullptr || (buffer == nullptr && bufferSize > 0)) return ResultNumber(ParameterError);
  uint32_t commentLength = reader->globalInfo.commentLength;
  uint32_t count = bufferSize < commentLength ? bufferSize : commentLength;
  uint64_t commentStart = reader->endRecordPosition + zipformat::endrecord::FixedSize;
  if (count > 0) {
    buffer[0] = '\0';
    if (ReadExactAt(reader->archiveFile, commentStart, buffer, count) != Ok) return ResultNumber(IoError);
  }
  if (commentLength < bufferSize) buffer[commentLength] = '\0';
  return static_cast<int32_t>(count);
}

}  // namespace kolvane
