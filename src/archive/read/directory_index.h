// The central directory as the reader holds it after opening: the directory's bytes, read in
// one read and checked record by record, and for every record where it starts in them. The
// rest is found in the records themselves when it is needed: names are found through a hash
// table over their ASCII-case-folded text, built at the first lookup, and how far an entry's
// data may reach (before it runs into another entry or into the directory) is worked out at
// the first data read.
//
// Memory: the directory's bytes and 8 bytes per entry; from the first lookup 12 to 16 bytes
// more per entry; from the second entry whose data is read, 8 more per entry where the local
// headers do not follow each other in directory order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_types.h"
#include "platform/platform.h"

namespace kolvane {

class DirectoryIndex {
 public:
  // Reads the directory of the archive behind `stream` (by position only): entryCount records
  // from directoryOffset that fill its directorySize bytes exactly, each with its variable
  // parts inside, and a ZIP64 block wherever a record's fields ask for one. Ok; IoError when
  // the bytes cannot be read or memory cannot be had; BadArchive for any other directory.
  ArchiveResult Read(FILE* stream, uint64_t prefixLength, uint64_t directoryOffset,
                     uint64_t directorySize, uint64_t entryCount);

  uint64_t Count() const { return m_records.size(); }
  // Where record `number` (< Count()) starts, relative to the archive start.
  uint64_t RecordOffset(uint64_t number) const { return m_directoryOffset + m_records[number]; }
  // The whole record that starts at `offset` (relative to the archive start) and its length;
  // nullptr when no record of the directory starts there.
  const unsigned char* RecordAt(uint64_t offset, size_t* length) const;

  // Where entry `number`'s data must end, relative to the archive start: the nearest local
  // header of another entry above its own, or the directory's start. Equal to the entry's own
  // local header offset when its header is shared with an earlier entry or lies inside or
  // beyond the directory, so that no data fits. Ok, or InternalError without memory.
  ArchiveResult DataLimit(uint64_t number, uint64_t* limit) const;
  // Builds what DataLimit would build on first use, so that records and limits may then be
  // taken on several threads at once. false when it cannot be built.
  bool PrepareSharedReads() const;

  // The entry number (directory order) of the entry named `name`. An entry whose name is
  // exactly `name` wins over one that equals it only without ASCII case; among equals the
  // entry `current`, then `current` + 1, then the first in directory order win. With
  // caseSensitivity 1 only exact names count. false when no entry has the name (or memory
  // for the table cannot be had).
  bool Find(const char* name, size_t length, int caseSensitivity, uint64_t current,
            uint64_t* found) const;
  // Appends the number of every entry named `name` (exactly with caseSensitivity 1, else
  // also without ASCII case), in directory order.
  void FindAll(const char* name, size_t length, int caseSensitivity,
               std::vector<uint64_t>* found) const;

 private:
  struct NameView {
    const char* bytes;
    size_t length;
  };
  NameView NameOf(uint64_t number) const;
  uint64_t LocalOffsetOf(uint64_t number) const;
  bool BuildLookup() const;
  bool BuildDataLimits() const;

  platform::LargeBlock m_directory;
  size_t m_directorySize = 0;
  uint64_t m_directoryOffset = 0;
  std::vector<uint64_t> m_records;  // each record's start in m_directory
  // Names whose text differs from their stored bytes (a code page's), by entry number.
  std::unordered_map<uint64_t, std::string> m_convertedNames;
  // Whether each local header lies above the one before it in directory order: then each
  // entry's data limit is the next entry's header, and nothing needs to be kept.
  bool m_headersAscending = true;

  // Built on first use.
  mutable bool m_lookupBuilt = false;
  mutable std::vector<uint32_t> m_hashes;
  mutable std::vector<uint32_t> m_nextInBucket;  // 1-based number of the next in its bucket
  mutable std::vector<uint32_t> m_buckets;       // 1-based number of each chain's first; 0 empty
  mutable unsigned m_scans = 0;  // FindAll calls answered by a pass over the directory
  mutable unsigned m_limitReads = 0;  // entries whose limit was asked for without the table
  mutable uint64_t m_lastLimitNumber = UINT64_MAX;
  mutable uint64_t m_lastLimit = 0;
  mutable std::vector<uint64_t> m_dataLimits;
};

}  // namespace kolvane
