// The writer's way to the file: every byte goes through here, so that the tracked file
// position (and with it every offset and limit check) stays exact without asking the stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane {

struct ArchiveWriter;

bool WriteArchiveBytes(ArchiveWriter* writer, const void* bytes, size_t count);
// Writes the buffered bytes of the open entry and empties the buffer.
bool FlushOutputBuffer(ArchiveWriter* writer);
bool SeekArchive(ArchiveWriter* writer, uint64_t position);

// The records as they are written, built in memory and written whole.
void FillLocalHeader(const ArchiveWriter& writer, unsigned char* header);
void FillEndRecord(uint32_t entryCount, uint64_t directorySize, uint64_t directoryOffset,
                   uint32_t commentLength, unsigned char* record);

// True when name and comment hold non-ASCII bytes that are all well-formed UTF-8, so that
// the entry is marked as carrying UTF-8 text.
bool IsUtf8Text(const char* name, size_t nameLength, const char* comment, size_t commentLength);

}  // namespace kolvane
