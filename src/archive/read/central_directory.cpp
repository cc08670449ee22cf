// Moving through the central directory: each step or jump decodes a record of the directory's
// bytes read at opening, and the index gives the record of any entry number.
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

// Reads only the fixed part and checks no bounds, so the caller must have a whole record in hand.
// Sizes, offset and disk number come out as stored: one that holds a ZIP64 marker is not a real
// figure until ApplyCentralZip64 has replaced it.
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
  // A 5-byte name in an 8-byte buffer gets its NUL at index 5; in a 5-byte buffer it fills all of
  // it and gets none. A size of 0 writes nothing.
  if (terminate && length < bufferSize) static_cast<char*>(buffer)[length] = '\0';
  if (count > 0) memcpy(buffer, part, count);
}

// Takes the sizes, offset and disk number that the record marks from its ZIP64 block.
ArchiveResult ApplyCentralZip64(const unsigned char* record, const unsigned char* extra,
                                EntryInfo* info, uint64_t* localHeaderOffset) {
  Zip64Marks marks = CentralZip64Marks(record);
  // A marked record with no extra field keeps its stored values as they are; DirectoryIndex::Read
  // accepts such records on the same condition.
  if (!marks.Any() || info->extraLength == 0) return Ok;
  // Starts from the record's own values, so that a field the block does not replace is copied back
  // unchanged below.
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

}  // namespace

// Decodes the record at currentRecordOffset without moving the reader. Each output may be null and
// is then skipped. Outputs are written only after the ZIP64 step has succeeded, so a failure
// leaves them as they were.
ArchiveResult ReadEntryRecord(ArchiveReader* reader, EntryInfo* info,
                              uint64_t* localHeaderOffset, char* nameBuffer,
                              uint32_t nameBufferSize, void* extraBuffer,
                              uint32_t extraBufferSize, char* commentBuffer,
                              uint32_t commentBufferSize) {
  using namespace zipformat;
  if (reader->index == nullptr) return ParameterError;
  size_t length = 0;
  // RecordAt returns a record only if its signature matches and its whole length lies within the
  // directory, which keeps the three part pointers below in bounds.
  const unsigned char* record = reader->index->RecordAt(reader->currentRecordOffset, &length);
  if (record == nullptr) return BadArchive;

  uint64_t offset = 0;
  EntryInfo decoded = DecodeCentralRecord(record, &offset);
  const unsigned char* name = record + central::FixedSize;
  // The parts follow the 46 fixed bytes in the order name, extra field, comment. With a 9-byte
  // name and a 20-byte extra field, the extra field starts at 55 and the comment at 75.
  const unsigned char* extra = name + decoded.nameLength;
  const unsigned char* comment = extra + decoded.extraLength;
  ArchiveResult result = ApplyCentralZip64(record, extra, &decoded, &offset);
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

// Decodes the record afresh instead of copying currentInfo, and changes nothing in the reader.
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

// Loads the record at the position the caller has just set. On failure currentInfo and the header
// offset still describe the entry read before, and only currentValid tells that they no longer
// apply.
ArchiveResult ReadCurrentRecord(ArchiveReader* reader) {
  ArchiveResult result = readerdetail::ReadEntryRecord(
      reader, &reader->currentInfo, &reader->currentLocalHeaderOffset, nullptr, 0, nullptr, 0,
      nullptr, 0);
  reader->currentValid = result == Ok;
  return result;
}

}  // namespace

// Takes the entry's details from the location without reading its record, and only for a reader
// with singleEntries set.
ArchiveResult GoToEntryAt(ArchiveReader* reader, const EntryLocation& location) {
  if (reader == nullptr || !reader->singleEntries) return ParameterError;
  // Closed before the fields below change, while they still describe the entry that is open. The
  // result of closing is dropped.
  if (reader->openEntry != nullptr) CloseCurrentEntry(reader);
  // Zero whatever the entry's place in the archive, so the index does not give its number here.
  reader->currentIndex = 0;
  reader->currentRecordOffset = location.recordOffset;
  reader->currentInfo = location.info;
  reader->currentLocalHeaderOffset = location.localHeaderOffset;
  reader->entryDataLimit = location.dataLimit;
  reader->currentValid = true;
  return Ok;
}

// With an empty directory RecordAt finds nothing, so this returns BadArchive and leaves
// currentValid false.
ArchiveResult GoToFirstEntry(ArchiveReader* reader) {
  if (reader == nullptr) return ParameterError;
  reader->currentRecordOffset = reader->directoryOffset;
  reader->currentIndex = 0;
  return ReadCurrentRecord(reader);
}

ArchiveResult GoToNextEntry(ArchiveReader* reader, int32_t* entryCounter) {
  if (reader == nullptr) return ParameterError;
  // The step is computed from currentInfo's lengths, which after a failed read belong to another
  // record.
  if (!reader->currentValid) return EndOfList;
  // With 3 entries, index 2 stops here; the last entry stays current and valid.
  if (reader->currentIndex + 1 >= reader->globalInfo.entryCount) return EndOfList;

  const EntryInfo& info = reader->currentInfo;
  // From a record at 1000 with a 9-byte name, a 20-byte extra field and no comment, the next one
  // starts at 1000 + 46 + 29 = 1075.
  uint64_t next = reader->currentRecordOffset + zipformat::central::FixedSize +
                  info.nameLength + info.extraLength + info.commentLength;
  // A record beyond the directory's end is not part of it.
  if (next > reader->directoryOffset + reader->directorySize) return BadArchive;
  // The position moves before the read. If that fails it stays moved, and further steps give
  // EndOfList until another call makes an entry valid.
  reader->currentRecordOffset = next;
  reader->currentIndex += 1;
  ArchiveResult result = ReadCurrentRecord(reader);
  if (result == Ok && entryCounter != nullptr) *entryCounter += 1;
  return result;
}

// Jumps straight to a record through the index, without decoding those in between.
ArchiveResult GoToEntryNumber(ArchiveReader* reader, uint64_t number, int32_t* entryCounter) {
  if (reader == nullptr || reader->index == nullptr) return ParameterError;
  const uint64_t count = reader->index->Count();
  if (count == 0) {
    if (entryCounter != nullptr) *entryCounter = 0;
    return GoToFirstEntry(reader);
  }
  // A number past the end lands on the last entry: with 5 entries, 9 becomes 4. That entry is read
  // and counted first, so it is still current when the final step reports the failure.
  const uint64_t target = number < count ? number : count - 1;
  reader->currentRecordOffset = reader->index->RecordOffset(target);
  reader->currentIndex = target;
  ArchiveResult result = ReadCurrentRecord(reader);
  if (result != Ok) return result;
  if (entryCounter != nullptr) *entryCounter = static_cast<int32_t>(target);
  // Past the last indexed entry the walk's own step fails, exactly as stepping would.
  return target == number ? Ok : GoToNextEntry(reader, entryCounter);
}

}  // namespace kolvane
