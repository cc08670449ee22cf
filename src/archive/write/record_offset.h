// A central record moved to a new archive: its local header offset rewritten, in the ZIP64
// block where the record keeps it there or where it no longer fits 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

// `record` (`length` bytes, already checked by the layout) with its local header offset set
// to `storedOffset` into *out. Ok; BadArchive when the offset needs a ZIP64 block that the
// extra field has no room for.
ArchiveResult RecordWithOffset(const unsigned char* record, size_t length, uint64_t storedOffset,
                               std::vector<unsigned char>* out);

}  // namespace kolvane
