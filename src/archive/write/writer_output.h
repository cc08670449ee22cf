// Pieces of the records the writer builds that do not need its state: the local ZIP64
// block. (The test for UTF-8 text that decides an entry's text flag is in stored_text.h.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_types.h"

namespace kolvane {

// The local ZIP64 block: its header, then both sizes (zero until the entry is complete).
inline constexpr uint32_t LocalZip64BlockSize = 4 + 16;
void FillLocalZip64Block(uint64_t uncompressedSize, uint64_t compressedSize, unsigned char* block);

}  // namespace kolvane
