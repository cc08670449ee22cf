// Little-endian field access and block copies on stdio streams, shared by the entry reader
// and the rewriting operations.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/archive_types.h"

namespace kolvane {

// Read up to 4 (2) bytes; bytes missing at the end of the file count as 0.
uint32_t ReadU32LE(FILE* stream);
uint16_t ReadU16LE(FILE* stream);
// true when every byte was written.
bool WriteU16LE(FILE* stream, uint32_t value);
bool WriteU32LE(FILE* stream, uint32_t value);

// Copies `count` bytes from the source's position to the destination's. A count of 0 or
// less copies nothing. Ok when all bytes were copied; IoError when the source ended early
// or a write failed (what was read so far has been written).
ArchiveResult CopyBytes(FILE* source, FILE* destination, int64_t count);

}  // namespace kolvane
