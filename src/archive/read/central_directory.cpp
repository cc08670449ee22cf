// Moving through the central directory: one record read from the file per step or jump. The
// directory index built at opening gives the record of any entry number.
#include <cstring>
#include <memory>
#include <new>

#include "archive/read/archive_reader.h"
#include "archive/read/directory_index.h"
#include "archive/read/reader_internal.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace readerdetail {

EntryInfo DecodeCentralRecord(const unsigned char* record, uint64_t* localHeaderOffset) {
  using namespace zipformat;
  EntryInfo info;
  info.versionMadeBy = GetU16(record + central::VersionMadeBy);
  info.versionNeeded = GetU16(record + central::VersionNeeded);
  info.flags = GetU16(record + central::Flags);
  info.compressionMethod = GetU16(record + central::Method);
  info.dosDateTime = GetU32(record + central::DosTime);  // time low, date high
  info.crc = GetU32(record + central::Crc);
  info.compressedSize = GetU32(record + central::CompressedSize);
  info.uncompressedSize = GetU32(record + central::UncompressedSize);
  info.nameLength = GetU16(record + central::NameLength);
  info.extraLength = GetU16(record + central::ExtraLength);
  info.commentLength = GetU16(record + central::CommentLength);
  info.diskNumberStart = GetU16(record + central::DiskNumberStart);
  info.internalAttributes = GetU16(record + central::InternalAttributes);
  info.externalAttributes = GetU32(record + central::ExternalAttributes);
  info.entryTime = DosDateToEntryTime(info.dosDateTime);
  *localHeaderOffset = GetU32(record + central::LocalHeaderOffset);
  return info;
}

namespace {

// Copies one variable part of the record into the caller's buffer: the first
// min(length, bufferSize) bytes, NUL-terminated only when the buffer has room beyond them.
void CopyVariablePart(const unsigned char* part, uint32_t length, void* buffer,
                      uint32_t bufferSize, bool terminate) {
  uint32_t count = length < bufferSize ? length : bufferSize;
  if (terminate && length < bufferSize) static_cast<char*>(buffer)[length] = '\0';
  if (count > 0) memcpy(buffer, part, count);
}

// Takes the sizes, offset and disk number that the record marks from its ZIP64 block.
ArchiveResult ApplyCentralZip64(const unsigned char* record, const unsigned char* extra,
                                EntryInfo* info, uint64_t* localHeaderOffset) {
  Zip64Marks marks = CentralZip64Marks(record);
  if (!marks.Any() || info->extraLength == 0) return Ok;
  Zip64Fields fields{info->uncompressedSize, info->compressedSize, *localHeaderOffset,
                     info->diskNumberStart};
  ArchiveResult result = ApplyZip64Block(extra, info->extraLength, marks, &fields);
  if (result != Ok) return result;
  info->uncompressedSize = fields.uncompressedSize;
  info->compressedSize = fields.compressedSize;
  info->diskNumberStart = fields.diskNumberStart;
  *localHeaderOffset = fields.localHeaderOffset;
  return Ok;
}

// Guess of the variable parts' length, read with the fixed part: most records fit, and then
// one read gives the whole record.
constexpr size_t RecordReadAhead = 512;

// The whole record at `position` (fixed part, name, extra field, comment), read from the file
// once and kept until another record is asked for: the operations on one entry ask for its
// record several times.
ArchiveResult CachedRecord(ArchiveReader* reader, uint64_t position,
                           const unsigned char** bytes) {
  using namespace zipformat;
  RecordCache& cache = reader->recordCache;
  if (cache.valid && cache.position == position) {
    *bytes = cache.bytes.data();
    return Ok;
  }
  cache.valid = false;
  // Reading ahead stops at the end of the directory, so no read goes past the file.
  const uint64_t directoryEnd = reader->prefixLength + reader->directoryOffset +
                                reader->directorySize;
  uint64_t ahead = directoryEnd > position + central::FixedSize
                       ? directoryEnd - position - central::FixedSize
                       : 0;
  if (ahead > RecordReadAhead) ahead = RecordReadAhead;
  cache.bytes.resize(central::FixedSize + ahead);
  if (ReadExactAt(reader->archiveFile, position, cache.bytes.data(), cache.bytes.size()) != Ok)
    return IoError;
  const unsigned char* record = cache.bytes.data();
  if (GetU32(record + central::Signature) != CentralRecordSignature) return BadArchive;
  const size_t variable = size_t{GetU16(record + central::NameLength)} +
                          GetU16(record + central::ExtraLength) +
                          GetU16(record + central::CommentLength);
  const size_t have = cache.bytes.size() - central::FixedSize;
  if (variable > have) {
    cache.bytes.resize(central::FixedSize + variable);
    if (ReadExactAt(reader->archiveFile, position + central::FixedSize + have,
                    cache.bytes.data() + central::FixedSize + have, variable - have) != Ok)
      return IoError;
  }
  cache.position = position;
  cache.valid = true;
  *bytes = cache.bytes.data();
  return Ok;
}

}  // namespace

ArchiveResult ReadEntryRecord(ArchiveReader* reader, EntryInfo* info,
                              uint64_t* localHeaderOffset, char* nameBuffer,
                              uint32_t nameBufferSize, void* extraBuffer,
                              uint32_t extraBufferSize, char* commentBuffer,
                              uint32_t commentBufferSize) {
  using namespace zipformat;
  const unsigned char* record = nullptr;
  const uint64_t position = reader->currentRecordOffset + reader->prefixLength;
  ArchiveResult result = CachedRecord(reader, position, &record);
  if (result != Ok) return result;

  uint64_t offset = 0;
  EntryInfo decoded = DecodeCentralRecord(record, &offset);
  const unsigned char* name = record + central::FixedSize;
  const unsigned char* extra = name + decoded.nameLength;
  const unsigned char* comment = extra + decoded.extraLength;
  result = ApplyCentralZip64(record, extra, &decoded, &offset);
  if (result != Ok) return result;
  if (nameBuffer != nullptr)
    CopyVariablePart(name, decoded.nameLength, nameBuffer, nameBufferSize, true);
  if (extraBuffer != nullptr)
    CopyVariablePart(extra, decoded.extraLength, extraBuffer, extraBufferSize, false);
  if (commentBuffer != nullptr)
    CopyVariablePart(comment, decoded.commentLength, commentBuffer, commentBufferSize, true);

  if (info != nullptr) *info = decoded;
  if (localHeaderOffset != nullptr) *localHeaderOffset = offset;
  return Ok;
}

}  // namespace readerdetail

ArchiveResult GetCurrentEntryInfo(ArchiveReader* reader, EntryInfo* info, char* nameBuffer,
                                  uint32_t nameBufferSize, void* extraBuffer,
                                  uint32_t extraBufferSize, char* commentBuffer,
                                  uint32_t commentBufferSize) {
  if (reader == nullptr) return ParameterError;
  return readerdetail::ReadEntryRecord(reader, info, nullptr, nameBuffer, nameBufferSize,
                                       extraBuffer, extraBufferSize, commentBuffer,
                                       commentBufferSize);
}

namespace {

ArchiveResult ReadCurrentRecord(ArchiveReader* reader) {
  ArchiveResult result = readerdetail::ReadEntryRecord(
      reader, &reader->currentInfo, &reader->currentLocalHeaderOffset, nullptr, 0, nullptr, 0,
      nullptr, 0);
  reader->currentValid = result == Ok;
  return result;
}

}  // namespace

ArchiveResult GoToFirstEntry(ArchiveReader* reader) {
  if (reader == nullptr) return ParameterError;
  reader->currentRecordOffset = reader->directoryOffset;
  reader->currentIndex = 0;
  return ReadCurrentRecord(reader);
}

ArchiveResult GoToNextEntry(ArchiveReader* reader, int32_t* entryCounter) {
  if (reader == nullptr) return ParameterError;
  if (!reader->currentValid) return EndOfList;
  if (reader->currentIndex + 1 >= reader->globalInfo.entryCount) return EndOfList;

  const EntryInfo& info = reader->currentInfo;
  uint64_t next = reader->currentRecordOffset + zipformat::central::FixedSize +
                  info.nameLength + info.extraLength + info.commentLength;
  // A record beyond the directory's end is not part of it.
  if (next > reader->directoryOffset + reader->directorySize) return BadArchive;
  reader->currentRecordOffset = next;
  reader->currentIndex += 1;
  ArchiveResult result = ReadCurrentRecord(reader);
  if (result == Ok && entryCounter != nullptr) *entryCounter += 1;
  return result;
}

ArchiveResult GoToEntryNumber(ArchiveReader* reader, uint64_t number, int32_t* entryCounter) {
  if (reader == nullptr || reader->index == nullptr) return ParameterError;
  const std::vector<IndexedEntry>& entries = reader->index->entries;
  if (entries.empty()) {
    if (entryCounter != nullptr) *entryCounter = 0;
    return GoToFirstEntry(reader);
  }
  const uint64_t target = number < entries.size() ? number : entries.size() - 1;
  reader->currentRecordOffset = entries[target].recordOffset;
  reader->currentIndex = target;
  ArchiveResult result = ReadCurrentRecord(reader);
  if (result != Ok) return result;
  if (entryCounter != nullptr) *entryCounter = static_cast<int32_t>(target);
  // Past the last indexed entry the walk's own step fails, exactly as stepping would.
  return target == number ? Ok : GoToNextEntry(reader, entryCounter);
}

}  // namespace kolvane
