// Rewriting an archive without ever touching it until the new content is complete: the new
// archive is written into a private temporary file beside it, then flushed and renamed over
// it in one step. Each entry's exact byte range is copied as stored; only the fields that
// locate or count entries are recomputed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/write/archive_layout.h"
#include "archive/write/incoming_entry.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

// The new content of the file at `targetPath` (a symbolic link: of the file it names). It
// takes the target's rewrite lock first, so it must be made before the old content is read,
// and holds it until it is destroyed. Until Commit succeeds the target is untouched; a
// RewriteOutput that is not committed removes its temporary file when destroyed.
class RewriteOutput {
 public:
  explicit RewriteOutput(const std::string& targetPath);
  ~RewriteOutput();
  RewriteOutput(const RewriteOutput&) = delete;
  RewriteOutput& operator=(const RewriteOutput&) = delete;

  // false when the lock or the temporary file could not be had (see LockOutcome()).
  bool IsOpen() const { return temp_.stream != nullptr; }
  platform::LockOutcome LockOutcome() const { return lockOutcome_; }
  uint64_t Position() const { return position_; }
  // Each returns false once any write has failed.
  bool Write(const void* bytes, size_t length);
  bool Copy(FILE* source, uint64_t offset, uint64_t length);
  // Flushes to disk, gives the file the target's permissions and renames it over the target.
  // false (temporary file removed, target untouched) after a failed write or step.
  bool Commit();

 private:
  std::string targetPath_;  // the file itself, links resolved
  platform::RewriteLock lock_;
  platform::LockOutcome lockOutcome_;
  platform::TempFile temp_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

// Writes the archive of `layout` (read from `stream`) into `output`: the bytes before its
// first entry, each entry whose `keep` flag is set, in file order, then `incoming` when given,
// then the kept central records in directory order (and incoming's last) with their local
// header offsets moved to where the entries now lie (into the ZIP64 block when they reach
// 4 GiB), then the end records with the counts, directory size and offset recomputed and the
// comment kept: a ZIP64 end record and locator when a figure does not fit the end record or
// the layout had them. Offsets keep the layout's convention (from the file's start, or from
// behind the stub). Ok; IoError on a failed write; BadArchive when a record has no room for
// its ZIP64 block, or when, without ZIP64 records, the bytes before the end record would read
// as a ZIP64 locator (the last record's, or, with no entry left, the stub's).
ArchiveResult CopyArchive(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                          const IncomingEntry* incoming, RewriteOutput& output);

// The part of a new archive that follows the entries of `layout` (read from `stream`): the kept
// central records (in directory order, each pointing at `newStart[index]`, a file position), then incoming's record pointing
// at `incomingStart`, then the end records for a directory at file position `directoryStart`,
// with the layout's comment. Ok, or BadArchive as for CopyArchive.
ArchiveResult BuildDirectoryTail(FILE* stream, const ArchiveLayout& layout,
                                 const std::vector<bool>& keep,
                                 const std::vector<uint64_t>& newStart,
                                 const IncomingEntry* incoming, uint64_t incomingStart,
                                 uint64_t directoryStart, std::vector<unsigned char>* tail);

// True when a central directory whose last record is `record` would end with what reads as a
// ZIP64 end record locator (its signature 20 bytes before the end record). Every reader then
// looks for a ZIP64 end record that is not there and refuses the archive, so a rewrite never
// writes such a directory. Records are at least 46 bytes, so the last one holds those bytes.
bool EndsLikeZip64Locator(const unsigned char* record, size_t length);

// Closes its stream when it goes out of scope.
struct ScopedStream {
  FILE* stream = nullptr;
  ~ScopedStream() {
    if (stream != nullptr) fclose(stream);
  }
};

}  // namespace kolvane
