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

ArchiveWriter::ArchiveWriter(FILE* file)
    : archiveFile_(file),
      // Output that cannot seek (a pipe) is written in one pass: each entry's CRC-32 and sizes
      // follow its data in a data descriptor, and nothing is ever rolled back.
      streamed_(!platform::SeekStream(file, 0)) {}

ArchiveWriter* ArchiveWriter::OpenDirect(const std::string& path) {
  FILE* file = platform::OpenExclusiveWrite(path);
  if (file == nullptr) return nullptr;
  ArchiveWriter* writer = new (std::nothrow) ArchiveWriter(file);
  if (writer == nullptr) fclose(file);
  return writer;
}

ArchiveWriter* ArchiveWriter::Open(const std::string& path) {
  if (platform::WritesThrough(path)) return OpenDirect(path);
  auto replacement = std::make_unique<ArchiveReplacement>(path);
  if (!replacement->IsOpen()) return nullptr;
  ArchiveWriter* writer = new (std::nothrow) ArchiveWriter(replacement->Stream());
  if (writer != nullptr) writer->replacement_ = std::move(replacement);
  return writer;
}

void ArchiveWriter::Abandon(ArchiveWriter* writer) {
  if (writer == nullptr) return;
  if (writer->replacement_ != nullptr) writer->replacement_->Discard();
  else fclose(writer->archiveFile_);
  delete writer;
}

ArchiveResult ArchiveWriter::Close(ArchiveWriter* writer, const char* archiveComment,
                                   int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  if (writer == nullptr) return ParameterError;
  ArchiveResult result = writer->Finish(archiveComment);
  if (systemError != nullptr) *systemError = writer->systemError_;
  delete writer;
  return result;
}

bool ArchiveWriter::WritesInto(const platform::FolderIdentity& identity) const {
  platform::FolderIdentity archiveIdentity;
  if (replacement_ != nullptr && replacement_->IsOwnFile(identity)) return true;
  return platform::GetStreamIdentity(archiveFile_, &archiveIdentity) && identity == archiveIdentity;
}

bool ArchiveWriter::WritesFile(const std::string& path) const {
  platform::FolderIdentity pathIdentity, writerIdentity;
  if (replacement_ != nullptr) {
    const std::string& target = replacement_->Target();
    return platform::RewriteTarget(path) == target ||
           (platform::GetFileIdentity(path, &pathIdentity) &&
            platform::GetFileIdentity(target, &writerIdentity) && pathIdentity == writerIdentity);
  }
  return platform::GetFileIdentity(path, &pathIdentity) &&
         platform::GetStreamIdentity(archiveFile_, &writerIdentity) &&
         pathIdentity == writerIdentity;
}

ArchiveResult ArchiveWriter::Finish(const char* archiveComment) {
  ArchiveResult result = Ok;
  if (entryOpen_) result = CloseEntry();

  // Whatever happened to the last entry, the entries completed before are listed.
  uint64_t directoryOffset = filePosition_;
  uint64_t directorySize = directory_.size;
  const std::string storedComment =
      StoreUnflaggedText(archiveComment != nullptr ? archiveComment : "");
  archiveComment = storedComment.c_str();
  size_t commentLength = storedComment.size();
  EndFigures figures;
  figures.entryCount = entriesWritten_;
  figures.directorySize = directorySize;
  figures.directoryOffset = directoryOffset;
  unsigned char endRecord[MaxEndRecordsSize];
  size_t endLength = FillEndRecords(figures, endRecord);
  uint64_t archiveEnd = directoryOffset + directorySize + endLength + commentLength;
  if (commentLength > MaxFieldLength || archiveEnd > sizeLimit_) {
    commentLength = 0;  // leave out what the format cannot hold, keep the archive valid
    if (result == Ok) result = ParameterError;
  }
  // The comment's length is the last field of the end record.
  zf::PutU16(endRecord + endLength - zf::endrecord::FixedSize + zf::endrecord::CommentLength,
             static_cast<uint32_t>(commentLength));
  // Records written after a lost position would point at the wrong bytes.
  bool written = !positionLost_ && WriteDirectory(directory_, archiveFile_);
  if (!written && !positionLost_ && systemError_ == 0) systemError_ = platform::LastErrorNumber();
  if (written) filePosition_ += directorySize;
  if (filePosition_ > furthestPosition_) furthestPosition_ = filePosition_;
  written = written && WriteArchiveBytes(endRecord, endLength) &&
            WriteArchiveBytes(archiveComment, commentLength);
  // A rolled-back last entry may have left bytes beyond the end record.
  if (written && furthestPosition_ > filePosition_) {
    written = platform::TruncateStream(archiveFile_, filePosition_);
    if (!written && systemError_ == 0) systemError_ = platform::LastErrorNumber();
  }
  if (!written && result == Ok) result = IoError;

  if (replacement_ != nullptr) {
    // Only a finished archive takes the file's place; the lock goes with the writer.
    if (!written) replacement_->Discard();
    else if (!replacement_->Commit() && result == Ok) {
      result = IoError;
      if (systemError_ == 0) systemError_ = replacement_->SystemError();
    }
  } else if (fclose(archiveFile_) != 0 && result == Ok) {
    result = IoError;
    if (systemError_ == 0) systemError_ = platform::LastErrorNumber();
  }
  return result;
}

}  // namespace kolvane
