// Writes a new ZIP archive in one forward pass: per entry a local header, the data (deflated
// or stored), then one seek back to complete the header's CRC-32 and sizes. Central records
// are kept in memory and written with the end record and comment at Close. Never writes a
// data descriptor, never encrypts (see EncryptArchive). Never throws, prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

struct ArchiveWriter {
  // nullptr when the file cannot be created or is held by one of our readers.
  static ArchiveWriter* Open(const std::string& path);
  // Closes an entry still open, writes the central directory, the end record and the comment
  // (may be null), closes the file and frees the writer whatever the result.
  static ArchiveResult Close(ArchiveWriter* writer, const char* archiveComment);

  // The writer's state (stream, directory blocks, deflate stream, open entry) follows here.
};

// method 0 (stored) or 8 (deflated); level 0-9. Closes an entry still open first.
ArchiveResult OpenNewEntry(ArchiveWriter* writer, const char* name, const EntryTime& time,
                           uint32_t internalAttributes, uint32_t externalAttributes,
                           const char* comment, int32_t method, int32_t level);
ArchiveResult WriteEntryData(ArchiveWriter* writer, const void* bytes, uint32_t length);
ArchiveResult CloseEntry(ArchiveWriter* writer);
uint32_t EntriesWritten(const ArchiveWriter* writer);

}  // namespace kolvane
