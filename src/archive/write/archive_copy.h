// Rewriting an archive without ever touching it until the new content is complete: the new
// archive is written through an ArchiveReplacement. Each entry's exact byte range is copied
// as stored; only the fields that locate or count entries are recomputed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/write/archive_layout.h"
#include "archive/write/incoming_entry.h"
#include "archive/write/archive_replacement.h"
#include "platform/platform.h"

namespace kolvane {

// Writes the archive of `layout` (read from `stream`) into `output`: the bytes before its
// first entry, each entry whose `keep` flag is set, in file order, then the `incoming` entries
// in their order, then the kept central records in directory order (and incoming's last, in
// their order) with their local
// header offsets moved to where the entries now lie (into the ZIP64 block when they reach
// 4 GiB), then the end records with the counts, directory size and offset recomputed and the
// comment kept: a ZIP64 end record and locator when a figure does not fit the end record or
// the layout had them. Offsets keep the layout's convention (from the file's start, or from
// behind the stub). Ok; IoError on a failed write; BadArchive when a record has no room for
// its ZIP64 block, or when, without ZIP64 records, the bytes before the end record would read
// as a ZIP64 locator (the last record's, or, with no entry left, the stub's).
ArchiveResult CopyArchive(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                          const std::vector<IncomingEntry>& incoming, ArchiveReplacement& output);

// The part of a new archive that follows the entries of `layout` (read from `stream`): the kept
// central records (in directory order, each pointing at `newStart[index]`, a file position),
// then each incoming entry's record pointing at `incomingStart` of the same index, then the
// end records for a directory at file position `directoryStart`, with the layout's comment.
// Ok, or BadArchive as for CopyArchive. With `reusedPrefix`, the records that open the
// directory and come out as they were read are left out of `tail`: *reusedPrefix tells how
// many bytes of layout.directory the caller writes before it.
ArchiveResult BuildDirectoryTail(FILE* stream, const ArchiveLayout& layout,
                                 const std::vector<bool>& keep,
                                 const std::vector<uint64_t>& newStart,
                                 const std::vector<IncomingEntry>& incoming,
                                 const std::vector<uint64_t>& incomingStart,
                                 uint64_t directoryStart, std::vector<unsigned char>* tail,
                                 size_t* reusedPrefix = nullptr);

// Copies the local bytes of the `incoming` entries to `output` one after another, one copy per
// run of entries adjacent in the same archive, and records where each now starts.
bool CopyIncoming(const std::vector<IncomingEntry>& incoming, ArchiveReplacement& output,
                  std::vector<uint64_t>* incomingStart);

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
