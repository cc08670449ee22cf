// Finding the end of central directory record, for the reader and for the rewrite layout.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/archive_types.h"

namespace kolvane {

struct EndRecordLocation {
  uint64_t position = 0;  // file position of its signature
  uint32_t length = 0;    // its fixed part and its comment
};

// Searches the last 65,535 + 22 bytes of `stream` by position only (the stream's own
// position is neither used nor moved) for the signature nearest the end of the file whose
// comment fits in the file: what peers read. The reader and every rewrite take this same
// record, so that a rewrite changes the archive that readers see, even when a comment holds
// a copy of an end record. Ok with `location` set; BadArchive when the file holds no end
// record; IoError when the file cannot be read.
ArchiveResult FindEndRecord(FILE* stream, EndRecordLocation* location);

// true when the end record whose fixed part starts at `record` describes a single disk that
// holds every entry; archives split over several disks are not read.
bool DescribesOneDisk(const unsigned char* record);

// What the end record says about the central directory, taken from the ZIP64 end record
// where one stands with its locator in front of the end record.
struct DirectoryFigures {
  uint64_t entryCount = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;  // as stored: from the start of the archive proper
  // File position where the directory must end: the ZIP64 end record, or the end record.
  uint64_t directoryLimit = 0;
  // Bytes in front of the archive proper when the directory ends right at directoryLimit.
  uint64_t prefixLength = 0;
  bool hasZip64Record = false;
};

// Reads the end record at `position` and, when its locator stands in front of it, the ZIP64
// end record. Ok; IoError when the file cannot be read; BadArchive for several disks, for a
// directory that cannot end where it must, and for ZIP64 records that are not where their
// locator says, that disagree with the end record, or that give values of 2^63 or more.
ArchiveResult ReadDirectoryFigures(FILE* stream, uint64_t position, DirectoryFigures* figures);

}  // namespace kolvane
