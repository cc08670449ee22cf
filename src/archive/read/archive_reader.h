// Read access to one ZIP archive: end record search (also behind a stub), central directory
// walk and lookup, archive comment, and the current entry's data. Opening reads the directory
// in one read and checks it (see directory_index.h); records are then taken from those bytes.
// Never throws, prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

namespace platform {
struct FolderIdentity;
}

struct EntryReadState;  // the entry open for data reading
class DirectoryIndex;    // the directory as read at opening

// Bytes of the file kept from the last small read: local headers and small entries follow
// each other in the file, so that one read of the file serves many of them.
struct ReadWindow {
  std::vector<unsigned char> bytes;
  uint64_t start = 0;   // file position of bytes[0]
  size_t filled = 0;
};

struct ArchiveReader {
  FILE* archiveFile = nullptr;
  GlobalInfo globalInfo;
  uint64_t prefixLength = 0;         // bytes in the file before the archive proper
  uint64_t currentIndex = 0;
  uint64_t currentRecordOffset = 0;  // relative to the archive start
  bool currentValid = false;
  uint64_t endRecordPosition = 0;    // absolute file position of the end record
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;      // relative to the archive start
  EntryInfo currentInfo;
  uint64_t currentLocalHeaderOffset = 0;
  EntryReadState* openEntry = nullptr;
  DirectoryIndex* index = nullptr;  // set by a successful Open; held by indexOwner
  // The directory's owner. Workers that take records from it on other threads hold it too,
  // so that a handler that closes the reader meanwhile frees nothing they read.
  std::shared_ptr<DirectoryIndex> indexOwner;
  ReadWindow window;
  uint64_t serial = 0;           // unique to this opening among the process's readers
  uint64_t entryGeneration = 0;  // counts the opening and closing of entry data
  // A reader of single entries (OpenEntryReader): no directory; the current entry's data
  // must end at entryDataLimit.
  bool singleEntries = false;
  uint64_t entryDataLimit = 0;


  // nullptr when the file cannot be opened or holds no end record. On success the first
  // entry is current (currentValid false when its record cannot be read).
  static ArchiveReader* Open(const std::string& path);
  // The same on a stream already open for reading, such as a running program's own file
  // (which cannot be opened for update). The reader owns the stream from then on: it is
  // closed on failure and by Close.
  static ArchiveReader* OpenStream(FILE* stream);
  // Closes an open entry, the stream, and destroys the reader. nullptr gives ParameterError.
  static ArchiveResult Close(ArchiveReader* reader);
};

// Entry `number` (directory order) as a reader of single entries reads it: its record, where
// its local header is and where its data must end. false when it cannot be read.
struct EntryLocation {
  EntryInfo info;
  uint64_t recordOffset = 0;       // relative to the archive start
  uint64_t localHeaderOffset = 0;  // relative to the archive start
  uint64_t dataLimit = 0;          // see DirectoryIndex::DataLimit
};
bool GetEntryLocation(const ArchiveReader* reader, uint64_t number, EntryLocation* location);
// Readies `reader` for GetEntryLocation on several threads at once, while its own thread goes
// on using it as before (until it is closed). false when it cannot be readied.
bool PrepareSharedLocations(const ArchiveReader* reader);
// A reader of single entries of the archive that `model` reads, on `stream`, another opening
// of the same file that it owns from then on. It shares nothing with `model` (no directory
// of its own: each entry is given by GoToEntryAt), so it may read on another thread while
// `model` is used or closed. nullptr without memory (the stream is then closed).
ArchiveReader* OpenEntryReader(const ArchiveReader& model, FILE* stream);
// OpenEntryReader on a new opening of the file at `path`, taken only when it is still the
// file `identity` names (a file renamed or replaced there since gives nullptr), so that a
// worker reads what the walk's reader reads.
ArchiveReader* OpenEntryReaderOnSameFile(const ArchiveReader& model, const std::string& path,
                                         const platform::FolderIdentity& identity);
// Makes the entry at `location` current on such a reader.
ArchiveResult GoToEntryAt(ArchiveReader* reader, const EntryLocation& location);

ArchiveResult GetGlobalInfo(ArchiveReader* reader, GlobalInfo* info);
// Decodes the current record. Any of info and the buffers may be null. A name or comment
// shorter than its buffer is NUL-terminated; one that fills it is not.
ArchiveResult GetCurrentEntryInfo(ArchiveReader* reader, EntryInfo* info, char* nameBuffer,
                                  uint32_t nameBufferSize, void* extraBuffer,
                                  uint32_t extraBufferSize, char* commentBuffer,
                                  uint32_t commentBufferSize);
ArchiveResult GoToFirstEntry(ArchiveReader* reader);
// entryCounter (may be null) is increased by one on each successful step.
ArchiveResult GoToNextEntry(ArchiveReader* reader, int32_t* entryCounter);
// Makes entry `number` (0-based, directory order) current in one record read, with the same
// outcome as GoToFirstEntry followed by `number` steps of GoToNextEntry: a number at or past
// the end leaves the last entry current and gives that failed step's result. *entryCounter
// (may be null) becomes the number of the entry made current.
ArchiveResult GoToEntryNumber(ArchiveReader* reader, uint64_t number, int32_t* entryCounter);
// Finds an entry by its whole stored name (up to its first NUL), of any length, through the
// index. caseSensitivity 1: exact; any other value: ASCII letters compare without case, but
// an entry whose name is exactly `name` always wins over one that differs in case. Among
// equal names the current entry wins, then the next one, then the first in directory order.
// The counter changes as stepping there would: +1 for the next entry, the entry's number
// after a restart. On failure the reader and *entryCounter are exactly as before.
ArchiveResult LocateEntry(ArchiveReader* reader, const char* name, int caseSensitivity,
                          int32_t* entryCounter);
// The numbers (directory order) of every entry whose whole stored name is `name`, under the
// caseSensitivity rule of LocateEntry, appended to *numbers. The reader does not move.
ArchiveResult FindEntriesNamed(ArchiveReader* reader, const std::string& name,
                               int caseSensitivity, std::vector<uint64_t>* numbers);
// Number of comment bytes placed in buffer, or a negative result.
int32_t GetGlobalComment(ArchiveReader* reader, char* buffer, uint32_t bufferSize);
// 0 when equal under the caseSensitivity rule of LocateEntry.
int32_t CompareEntryNames(const char* first, const char* second, int caseSensitivity);

// Entry data. password is used only for encrypted entries.
ArchiveResult OpenCurrentEntry(ArchiveReader* reader, const char* password);
// Bytes placed in buffer (0 at the end), or a negative result (zlib codes pass through).
int32_t ReadCurrentEntry(ArchiveReader* reader, void* buffer, uint32_t length);
// Ok, CrcError (whole entry delivered, CRC differs) or ParameterError.
ArchiveResult CloseCurrentEntry(ArchiveReader* reader);

}  // namespace kolvane
