// The ZIP64 extra block (id 0x0001) of a local or central record: 8-byte values for exactly
// those fields of the record that hold all ones, in a fixed order (uncompressed size,
// compressed size, local header offset, then a 4-byte disk number).
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_types.h"

namespace kolvane {

struct Zip64Fields {
  uint64_t uncompressedSize = 0;
  uint64_t compressedSize = 0;
  uint64_t localHeaderOffset = 0;
  uint32_t diskNumberStart = 0;
};

// Which fields of a record are marked (all ones) and so stand in the ZIP64 block.
struct Zip64Marks {
  bool uncompressedSize = false;
  bool compressedSize = false;
  bool localHeaderOffset = false;
  bool diskNumberStart = false;

  bool Any() const {
    return uncompressedSize || compressedSize || localHeaderOffset || diskNumberStart;
  }
};

// The marks of a central record (46 fixed bytes at `record`) and of a local header (30).
Zip64Marks CentralZip64Marks(const unsigned char* record);
Zip64Marks LocalZip64Marks(const unsigned char* header);

// Replaces each marked field of `fields` by its value in the ZIP64 block of `extra`. Ok also
// when nothing is marked, or when no block is there (the 32-bit values then stand, as older
// writers stored sizes of exactly 4 GiB - 1). BadArchive when the block is too short for the
// marked fields or a value reaches 2^63.
ArchiveResult ApplyZip64Block(const unsigned char* extra, size_t extraLength,
                              const Zip64Marks& marks, Zip64Fields* fields);

// The largest ZIP64 block: its 4-byte header, three 8-byte values and a disk number.
inline constexpr size_t MaxZip64BlockSize = 4 + 3 * 8 + 4;

// Writes the block (header included) holding the marked fields of `fields` into `out`, which
// has room for MaxZip64BlockSize bytes. Its length; 0 when nothing is marked.
size_t MakeZip64Block(const Zip64Fields& fields, const Zip64Marks& marks, unsigned char* out);

// Sets a record's compressed size, whose 32-bit field is at `field`: in its ZIP64 block
// (inside `extra`) when the field is marked and the block holds the value, after the
// uncompressed size when that is marked too; else in the field itself. false when the value
// does not fit the field and the record has no block for it.
bool SetCompressedSize(unsigned char* field, bool uncompressedMarked, unsigned char* extra,
                       size_t extraLength, uint64_t value);

}  // namespace kolvane
