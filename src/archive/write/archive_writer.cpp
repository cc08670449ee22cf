// Creating and finishing an archive: the file, then at Close the central directory, the end
// record and the archive comment.
#include "archive/write/archive_writer.h"

#include <cstring>
#include <new>
#include <utility>

#include "archive/write/end_records.h"
#include "archive/write/writer_output.h"
#include "archive/stored_text.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

ArchiveWriter* WriterOn(FILE* file) {
  ArchiveWriter* writer = new (std::nothrow) ArchiveWriter;
  if (writer == nullptr) return nullptr;
  writer->archiveFile = file;
  // Output that cannot seek (a pipe) is written in one pass: each entry's CRC-32 and sizes
  // follow its data in a data descriptor, and nothing is ever rolled back.
  writer->streamed = !platform::SeekStream(file, 0);
  return writer;
}

}  // namespace

ArchiveWriter* ArchiveWriter::OpenDirect(const std::string& path) {
  FILE* file = platform::OpenExclusiveWrite(path);
  if (file == nullptr) return nullptr;
  ArchiveWriter* writer = WriterOn(file);
  if (writer == nullptr) fclose(file);
  return writer;
}

ArchiveWriter* ArchiveWriter::Open(const std::string& path) {
  if (platform::WritesThrough(path)) return OpenDirect(path);
  auto replacement = std::make_unique<ArchiveReplacement>(path);
  if (!replacement->IsOpen()) return nullptr;
  ArchiveWriter* writer = WriterOn(replacement->Stream());
  if (writer != nullptr) writer->replacement = std::move(replacement);
  return writer;
}

void ArchiveWriter::Abandon(ArchiveWriter* writer) {
  if (writer == nullptr) return;
  if (writer->replacement != nullptr) writer->replacement->Discard();
  else fclose(writer->archiveFile);
  delete writer;
}

ArchiveResult ArchiveWriter::Close(ArchiveWriter* writer, const char* archiveComment) {
  if (writer == nullptr) return ParameterError;
  ArchiveResult result = Ok;
  if (writer->entryOpen) result = CloseEntry(writer);

  // Whatever happened to the last entry, the entries completed before are listed.
  uint64_t directoryOffset = writer->filePosition;
  uint64_t directorySize = writer->directory.size;
  const std::string storedComment =
      StoreUnflaggedText(archiveComment != nullptr ? archiveComment : "");
  archiveComment = storedComment.c_str();
  size_t commentLength = storedComment.size();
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

  if (writer->replacement != nullptr) {
    // Only a finished archive takes the file's place; the lock goes with the writer.
    if (!written) writer->replacement->Discard();
    else if (!writer->replacement->Commit() && result == Ok)
      result = IoError;
  } else if (fclose(writer->archiveFile) != 0 && result == Ok) {
    result = IoError;
  }
  delete writer;
  return result;
}

}  // namespace kolvane
