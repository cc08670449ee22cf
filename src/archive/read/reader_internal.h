// Pieces shared by the reader's source files: whole-record reads and absolute seeks on the
// archive stream, and the central record reader behind the directory walk.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/archive_types.h"
#include "archive/read/archive_reader.h"
#include "platform/platform.h"

namespace kolvane::readerdetail {

// Reads exactly `size` bytes. A short read, whether from an error or a plain end of file,
// is IoError: a record or field cut off by the end of the file is unusable.
inline ArchiveResult ReadExact(FILE* stream, void* buffer, size_t size) {
  if (size == 0) return Ok;
  return fread(buffer, 1, size, stream) == size ? Ok : IoError;
}

// Reads exactly `size` bytes at an absolute position (computed in 64 bits, so that offsets
// taken from the archive can never wrap around) without a seek: one positioned read.
inline ArchiveResult ReadExactAt(FILE* stream, uint64_t position, void* buffer, size_t size) {
  if (size == 0) return Ok;
  return platform::ReadAt(stream, position, buffer, size) == static_cast<int64_t>(size) ? Ok
                                                                                        : IoError;
}

// The same through `window` (may be null) when the read is small: the window is filled from
// `position` on when it does not hold the bytes, so that reads that move forward through the
// file take one read of the file for many.
ArchiveResult ReadSmallAt(FILE* stream, ReadWindow* window, uint64_t position, void* buffer,
                          size_t size);

// Seeks to an absolute position computed in 64 bits, so that offsets taken from the archive
// can never wrap around.
inline ArchiveResult SeekTo(FILE* stream, uint64_t position) {
  return platform::SeekStream(stream, position) ? Ok : IoError;
}

// Decodes the 46-byte fixed part of a central record; *localHeaderOffset receives its local
// header offset.
EntryInfo DecodeCentralRecord(const unsigned char* record, uint64_t* localHeaderOffset);

// Reads the central record at currentRecordOffset. info and localHeaderOffset receive the
// record only on Ok; the buffers follow the rules of GetCurrentEntryInfo.
ArchiveResult ReadEntryRecord(ArchiveReader* reader, EntryInfo* info,
                              uint64_t* localHeaderOffset, char* nameBuffer,
                              uint32_t nameBufferSize, void* extraBuffer,
                              uint32_t extraBufferSize, char* commentBuffer,
                              uint32_t commentBufferSize);

}  // namespace kolvane::readerdetail
