// The extra field of a local or central record: a run of blocks, each a 2-byte id, a 2-byte
// data size and that many bytes. FindExtraBlock is the one walk over it; every block's size
// is checked against what is left, so a hostile extra field can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/zip_format.h"

namespace kolvane {

// Block ids that the engine reads or writes.
inline constexpr uint16_t ExtraZip64 = 0x0001;             // 64-bit sizes and offset
inline constexpr uint16_t ExtraNtfsTimes = 0x000a;         // NTFS FILETIMEs (UTC)
inline constexpr uint16_t ExtraExtendedTimestamp = 0x5455; // "UT": Unix seconds (UTC)
inline constexpr uint16_t ExtraUnixUidGid = 0x7875;        // "ux": uid and gid
inline constexpr uint16_t ExtraOldUnix = 0x5855;           // "UX": access, modification times
inline constexpr uint16_t ExtraUnicodePath = 0x7075;       // "up": the name in UTF-8
inline constexpr uint16_t ExtraUnicodeComment = 0x6375;    // "uc": the comment in UTF-8

inline constexpr size_t ExtraBlockHeaderSize = 4;

struct ExtraBlock {
  const unsigned char* data = nullptr;  // the block's data, after its 4-byte header
  size_t size = 0;
};

// Looks for the first block with `id` in `extra`. true, with *block set, when it is there and
// lies wholly inside the field. A block that claims more bytes than are left ends the walk:
// what follows it cannot be trusted.
inline bool FindExtraBlock(const unsigned char* extra, size_t extraLength, uint16_t id,
                           ExtraBlock* block) {
  size_t position = 0;
  while (extra != nullptr && extraLength - position >= ExtraBlockHeaderSize) {
    const uint16_t blockId = zipformat::GetU16(extra + position);
    const size_t blockSize = zipformat::GetU16(extra + position + 2);
    position += ExtraBlockHeaderSize;
    if (blockSize > extraLength - position) return false;
    if (blockId == id) {
      block->data = extra + position;
      block->size = blockSize;
      return true;
    }
    position += blockSize;
  }
  return false;
}

}  // namespace kolvane
