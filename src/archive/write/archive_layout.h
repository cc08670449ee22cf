// Where everything of an existing archive lies, found through its central directory rather
// than by walking local headers: so that archives with data descriptors, local extra fields
// unlike the central ones, a stub in front or unreferenced bytes between the parts are read
// correctly. Anything that does not add up (overlapping entries, a directory that disagrees
// with itself or with the local headers, several disks, hostile ZIP64 records) is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

// One entry: its central record inside ArchiveLayout::directory and its local byte range.
// After a layout read with LocalHeaders::NearDirectory, localEnd and localFlags are exact only
// for the entries whose headers were read (localEnd is otherwise a lower bound: the header
// with the central name and no extra field, and the data).
struct EntrySpan {
  size_t recordOffset = 0;   // where its central record starts in `directory`
  uint32_t recordLength = 0;  // 46 + name, extra and comment lengths
  uint64_t localStart = 0;   // file position of its local header
  uint64_t localEnd = 0;     // just past its data and data descriptor, if any
  uint32_t localFlags = 0;   // general purpose flags of the local header
  uint32_t crc = 0;
  uint64_t compressedSize = 0;    // from the ZIP64 block where the record marks it
  uint64_t uncompressedSize = 0;
  std::string name;          // from the central record, as the program's text
};

struct ArchiveLayout {
  uint64_t fileSize = 0;
  // Bytes [0, prefixEnd) come before the first entry (a self-extractor stub, or nothing).
  uint64_t prefixEnd = 0;
  // File position = stored offset + offsetBias. 0 when offsets count from the file's start;
  // the stub's length when they count from the archive's start behind the stub.
  uint64_t offsetBias = 0;
  uint64_t directoryStart = 0;           // file position of the central directory
  std::vector<unsigned char> directory;  // the central directory's bytes
  std::vector<unsigned char> endRecord;  // the end record with its comment
  bool hasZip64Record = false;           // a ZIP64 end record and locator precede it
  std::vector<EntrySpan> entries;        // in central directory order
  std::vector<size_t> fileOrder;         // indices into `entries`, by local position
                                         // (empty after LocalHeaders::NearDirectory)
};

// Which local headers a layout read checks against the central records.
enum class LocalHeaders {
  // Every one: for a rewrite that copies the entries' bytes, which must not overlap.
  Every,
  // Only those of the entries whose bytes could reach the central directory by what their
  // records say (a local extra field may be up to 64 KiB longer than the central one): for
  // an append in place, which leaves every entry where it is and writes only from the
  // directory's start on, so that what it must know is that no entry lies there. The others
  // are bounded by their records alone, without a read: an archive of many entries costs
  // the read of its directory and of at most a few windows before it.
  NearDirectory,
};

// Reads the layout of the archive behind `stream` (read by position only). Ok, IoError when
// the file cannot be read, BadArchive when it is not an archive this code can rewrite safely.
ArchiveResult ReadArchiveLayout(FILE* stream, ArchiveLayout* layout,
                                LocalHeaders check = LocalHeaders::Every);

// The archive comment kept in the end record.
std::string ArchiveComment(const ArchiveLayout& layout);

}  // namespace kolvane
