// The central directory as the reader holds it after opening: for every record that the walk
// from the first entry reaches, where the record lies, its name, and how far its data may
// reach before it runs into another entry or into the directory. Names are found through a
// hash table over their ASCII-case-folded bytes, so a lookup costs the same at any size.
//
// Memory: 40 bytes per entry, the name's bytes, and 8 to 16 bytes of hash table per entry
// (two to four 4-byte slots). Built once; never changes afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

struct IndexedEntry {
  uint64_t recordOffset = 0;  // relative to the archive start
  // Where the entry's data must end, relative to the archive start: the nearest local header
  // of another entry above its own, or the directory's start. Equal to the entry's own local
  // header offset when its header is shared with an earlier entry or lies inside or beyond
  // the directory, so that no data fits.
  uint64_t dataLimit = 0;
  uint64_t nameStart = 0;     // in DirectoryIndex::names
  uint32_t nameLength = 0;    // up to the stored name's first NUL
  uint32_t nameHash = 0;      // of the case-folded name
  uint32_t nextInBucket = 0;  // 1-based entry number of the next one in its bucket; 0 at the end
  bool hasName = false;       // false when the name runs past the end of the file
};

struct DirectoryIndex {
  std::vector<IndexedEntry> entries;  // in directory order
  std::string names;
  std::vector<uint32_t> buckets;  // 1-based entry numbers of each chain's first; 0 empty

  // The entry number (directory order) of the entry named `name`. An entry whose name is
  // exactly `name` wins over one that equals it only without ASCII case; among equals the
  // entry `current`, then `current` + 1, then the first in directory order win. With
  // caseSensitivity 1 only exact names count. false when no entry has the name.
  bool Find(const char* name, size_t length, int caseSensitivity, uint64_t current,
            uint64_t* found) const;
  // Appends the number of every entry named `name` (exactly with caseSensitivity 1, else
  // also without ASCII case), in directory order.
  void FindAll(const char* name, size_t length, int caseSensitivity,
               std::vector<uint64_t>* found) const;
};

// Walks the directory of the archive behind `stream` (read by position only) as stepping
// from the first record would: records start at directoryOffset, follow each other, and
// the walk stops after entryCount of them, before a record that would start beyond the
// directory's end, or at a record that cannot be read. Ok, or InternalError when memory
// for the index cannot be had.
ArchiveResult BuildDirectoryIndex(FILE* stream, uint64_t prefixLength, uint64_t directoryOffset,
                                  uint64_t directorySize, uint64_t entryCount,
                                  DirectoryIndex* index);

}  // namespace kolvane
