// The central directory records of a writer, held in a chain of fixed blocks until Close
// writes them. Records are appended byte-wise and may straddle blocks; blocks are never moved.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/archive_types.h"

namespace kolvane {

struct DirectoryBlock;

struct CentralDirectory {
  DirectoryBlock* first = nullptr;
  DirectoryBlock* last = nullptr;
  uint64_t size = 0;  // bytes appended so far

  CentralDirectory() = default;
  CentralDirectory(const CentralDirectory&) = delete;
  CentralDirectory& operator=(const CentralDirectory&) = delete;
  ~CentralDirectory();
};

// Ok, or InternalError when a block cannot be allocated (the directory is then unchanged).
ArchiveResult AppendToDirectory(CentralDirectory* directory, const unsigned char* bytes,
                                uint32_t length);
// Writes all records in order; false on a failed write.
bool WriteDirectory(const CentralDirectory& directory, FILE* stream);
void ClearDirectory(CentralDirectory* directory);

}  // namespace kolvane
