// Opening and closing a reader, and the archive-wide information of its end record.
#include "archive/read/archive_reader.h"

#include <atomic>
#include <memory>
#include <new>

#include "archive/read/directory_index.h"
#include "archive/read/end_record.h"
#include "archive/read/reader_internal.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane {

using readerdetail::ReadExactAt;

namespace {

// Atomic, so that readers opened on several threads at once get different numbers. The first is 1,
// which leaves 0 for a reader not numbered here.
uint64_t NextSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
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
      ReadDirectoryFigures(stream, location.position, &figures) != Ok) {
    fclose(stream);
    return nullptr;
  }

  ArchiveReader* reader = new (std::nothrow) ArchiveReader;
  if (reader == nullptr) {
    fclose(stream);
    return nullptr;
  }
  reader->archiveFile = stream;
  reader->serial = NextSerial();
  reader->endRecordPosition = location.position;
  reader->directorySize = figures.directorySize;
  reader->directoryOffset = figures.directoryOffset;
  reader->prefixLength = figures.prefixLength;
  reader->globalInfo.entryCount = figures.entryCount;
  // The found length covers the end record with its comment: with the ZIP format's 22 fixed bytes,
  // a length of 30 gives a comment of 8.
  reader->globalInfo.commentLength = location.length - zipformat::endrecord::FixedSize;
  reader->index = new (std::nothrow) DirectoryIndex;
  if (reader->index != nullptr) {
    // reset allocates the shared count and may throw without memory; caught here, that takes the
    // same way out as a failed new.
    try {
      reader->indexOwner.reset(reader->index);
    } catch (const std::bad_alloc&) {
      reader->index = nullptr;  // reset has deleted it
    }
  }
  // The reader owns the stream by now, so a failure goes through Close, which closes it; an fclose
  // here as well would close it twice.
  if (reader->index == nullptr ||
      reader->index->Read(stream, reader->prefixLength, reader->directoryOffset,
                          reader->directorySize, reader->globalInfo.entryCount) != Ok) {
    Close(reader);
    return nullptr;
  }
  GoToFirstEntry(reader);  // an unreadable first record leaves currentValid false
  return reader;
}

ArchiveResult ArchiveReader::Close(ArchiveReader* reader) {
  if (reader == nullptr) return ParameterError;
  // Goes first, while stream and reader still exist. Its result is dropped, so a caller that needs
  // to learn of a CrcError closes the entry itself beforehand.
  if (reader->openEntry != nullptr) CloseCurrentEntry(reader);
  fclose(reader->archiveFile);
  delete reader;  // and its share of the directory
  return Ok;
}

bool GetEntryLocation(const ArchiveReader* reader, uint64_t number, EntryLocation* location) {
  if (reader == nullptr || reader->index == nullptr || number >= reader->index->Count())
    return false;
  // The record is decoded as making the entry current would, without making it current.
  ArchiveReader view;
  // A scratch reader on the stack: the caller's current entry stays as it was, which use from
  // several threads depends on. It borrows the directory through the plain pointer and leaves
  // indexOwner empty, so its end frees nothing.
  view.globalInfo = reader->globalInfo;
  view.prefixLength = reader->prefixLength;
  view.endRecordPosition = reader->endRecordPosition;
  view.directorySize = reader->directorySize;
  view.directoryOffset = reader->directoryOffset;
  view.index = reader->index;
  view.currentRecordOffset = reader->index->RecordOffset(number);
  if (readerdetail::ReadEntryRecord(&view, &location->info, &location->localHeaderOffset,
                                    nullptr, 0, nullptr, 0, nullptr, 0) != Ok ||
      reader->index->DataLimit(number, &location->dataLimit) != Ok)
    return false;
  location->recordOffset = view.currentRecordOffset;
  return true;
}

bool PrepareSharedLocations(const ArchiveReader* reader) {
  return reader != nullptr && reader->index != nullptr && reader->index->PrepareSharedReads();
}

ArchiveReader* OpenEntryReader(const ArchiveReader& model, FILE* stream) {
  if (stream == nullptr) return nullptr;
  ArchiveReader* reader = new (std::nothrow) ArchiveReader;
  if (reader == nullptr) {
    fclose(stream);
    return nullptr;
  }
  reader->archiveFile = stream;
  reader->serial = NextSerial();
  // index stays null, so GetEntryLocation fails on such a reader, and no entry is current until
  // GoToEntryAt gives one.
  reader->singleEntries = true;
  reader->globalInfo = model.globalInfo;
  reader->prefixLength = model.prefixLength;
  reader->endRecordPosition = model.endRecordPosition;
  reader->directorySize = model.directorySize;
  reader->directoryOffset = model.directoryOffset;
  return reader;
}

ArchiveReader* OpenEntryReaderOnSameFile(const ArchiveReader& model, const std::string& path,
                                         const platform::FolderIdentity& identity) {
  FILE* stream = platform::OpenSharedRead(path);
  if (stream == nullptr) return nullptr;
  platform::FolderIdentity opened;
  // The identity is taken from the opened stream, not from the path, so a file swapped in before
  // the opening is caught and one swapped in later does not matter.
  if (!platform::GetStreamIdentity(stream, &opened) || !(opened == identity)) {
    fclose(stream);
    return nullptr;
  }
  return OpenEntryReader(model, stream);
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
  // endRecordPosition is absolute, so prefixLength is not added.
  uint64_t commentStart = reader->endRecordPosition + zipformat::endrecord::FixedSize;
  if (count > 0) {
    buffer[0] = '\0';
    if (ReadExactAt(reader->archiveFile, commentStart, buffer, count) != Ok) return ResultNumber(IoError);
  }
  // A comment of 5 bytes in a buffer of 8 gives 5 and a NUL at buffer[5]; in a buffer of 5 it
  // gives 5 without a NUL, so callers must go by the count.
  if (commentLength < bufferSize) buffer[commentLength] = '\0';
  return static_cast<int32_t>(count);
}

}  // namespace kolvane
