// Creating and finishing an archive: the file, then at Close the central directory, the end
// record and the archive comment.
#include "archive/write/archive_writer.h"

#include <cstring>
#include <new>
#include <utility>

#include "archive/write/end_records.h"
#include "archive/write/writer_output.h"
#include "archive/write/rollback_journal.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

ArchiveWriter* ArchiveWriter::Open(const std::string& path) {
  // A journal left beside the old file would later be applied to the new one.
  if (!RollBackInterruptedGrow(path)) return nullptr;
  FILE* file = platform::OpenExclusiveWrite(path);
  if (file == nullptr) return nullptr;
  ArchiveWriter* writer = new (std::nothrow) ArchiveWriter;
  if (writer == nullptr) {
    fclose(file);
    return nullptr;
  }
  writer->archiveFile = file;
  // Output that cannot seek (a pipe) is written in one pass: each entry's CRC-32 and sizes
  // follow its data in a data descriptor, and nothing is ever rolled back.
  writer->streamed = !platform::SeekStream(file, 0);
  return writer;
}

ArchiveWriter* ArchiveWriter::OpenReplacing(const std::string& path) {
  auto lock = std::make_unique<platform::RewriteLock>();
  std::string target = platform::RewriteTarget(path);
  if (lock->Acquire(target) != platform::LockOutcome::Locked) return nullptr;
  platform::TempFile temp = platform::CreateRewriteTemp(target);
  if (temp.stream == nullptr) return nullptr;
  temp.asDocument = true;
  ArchiveWriter* writer = new (std::nothrow) ArchiveWriter;
  if (writer == nullptr) {
    platform::DiscardTemp(temp);
    return nullptr;
  }
  writer->archiveFile = temp.stream;
  writer->replaceLock = std::move(lock);
  writer->replaceTemp = std::move(temp);
  writer->replaceTarget = std::move(target);
  return writer;
}

ArchiveResult ArchiveWriter::Close(ArchiveWriter* writer, const char* archiveComment) {
  if (writer == nullptr) return ParameterError;
  ArchiveResult result = Ok;
  if (writer->entryOpen) result = CloseEntry(writer);

  // Whatever happened to the last entry, the entries completed before are listed.
  uint64_t directoryOffset = writer->filePosition;
  uint64_t directorySize = writer->directory.size;
  size_t commentLength = archiveComment != nullptr ? strlen(archiveComment) : 0;
  EndFigures figures;
  figures.entryCount = writer->entriesWritten;
  figures.directorySize = directorySize;
  figures.directoryOffset = directoryOffset;
  unsigned char endRecord[MaxEndRecordsSize];
  size_t endLength = FillEndRecords(figures, endRecord);
  uint64_t archiveEnd = directoryOffset + directorySize + endLength + commentLength;
  if (commentLength > MaxFieldLength || archiveEnd > writer->sizeLimit) {
    commentLength = 0;  // leave out what the format cannot hold, keep the archive valid
    if (result == Ok) result = ParameterError;
  }
  // The comment's length is the last field of the end record.
  zf::PutU16(endRecord + endLength - zf::endrecord::FixedSize + zf::endrecord::CommentLength,
             static_cast<uint32_t>(commentLength));
  // Records written after a lost position would point at the wrong bytes.
  bool written = !writer->positionLost && WriteDirectory(writer->directory, writer->archiveFile);
  if (written) writer->filePosition += directorySize;
  if (writer->filePosition > writer->furthestPosition) writer->furthestPosition = writer->filePosition;
  written = written && WriteArchiveBytes(writer, endRecord, endLength) &&
            WriteArchiveBytes(writer, archiveComment, commentLength);
  // A rolled-back last entry may have left bytes beyond the end record.
  if (written && writer->furthestPosition > writer->filePosition)
    written = platform::TruncateStream(writer->archiveFile, writer->filePosition);
  if (!written && result == Ok) result = IoError;

  if (writer->replaceLock != nullptr) {
    // Only a finished archive takes the file's place; the lock goes with the writer.
    if (!written) platform::DiscardTemp(writer->replaceTemp);
    else if (!platform::ReplaceWithTemp(writer->replaceTemp, writer->replaceTarget) && result == Ok)
      result = IoError;
  } else if (fclose(writer->archiveFile) != 0 && result == Ok) {
    result = IoError;
  }
  delete writer;
  return result;
}

}  // namespace kolvane
