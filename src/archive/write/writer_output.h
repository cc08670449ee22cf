// The writer's way to the file: every byte goes through here, so that the tracked file
// position (and with it every offset and limit check) stays exact without asking the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_types.h"

namespace kolvane {

struct ArchiveWriter;

bool WriteArchiveBytes(ArchiveWriter* writer, const void* bytes, size_t count);
// Writes the buffered bytes of the open entry and empties the buffer.
bool FlushOutputBuffer(ArchiveWriter* writer);
bool SeekArchive(ArchiveWriter* writer, uint64_t position);

// The records as they are written, built in memory and written whole.
void FillLocalHeader(const ArchiveWriter& writer, unsigned char* header);
// The method that the headers give: 99 for an AES-encrypted entry, else the entry's own.
uint32_t RecordMethod(const ArchiveWriter& writer);
// The local ZIP64 block: its header, then both sizes (zero until the entry is complete).
inline constexpr uint32_t LocalZip64BlockSize = 4 + 16;
void FillLocalZip64Block(uint64_t uncompressedSize, uint64_t compressedSize, unsigned char* block);

// Completes the open entry once its data is written: CRC-32, sizes and offset into its
// central record (with a ZIP64 block for those that do not fit), and into its local header by
// one seek back, or into a data descriptor written after the data where the local header has
// no room for them. The position is left at the entry's end.
ArchiveResult CompleteHeaders(ArchiveWriter* writer);

// True when name and comment hold non-ASCII bytes that are all well-formed UTF-8, so that
// the entry is marked as carrying UTF-8 text.
bool IsUtf8Text(const char* name, size_t nameLength, const char* comment, size_t commentLength);

}  // namespace kolvane
