/*
 * Reads the layout of a one-entry archive and fills the caller's IncomingEntry only once the read
 * and the entry count have passed.
 */
#include "archive/write/incoming_entry.h"

#include "archive/write/archive_layout.h"

namespace kolvane {

ArchiveResult ReadIncomingEntry(FILE* stream, IncomingEntry* incoming) {
  ArchiveLayout layout;
  const ArchiveResult read = ReadArchiveLayout(stream, &layout);
  if (read != Ok) return read;
  if (layout.entries.size() != 1) return BadArchive;
  const EntrySpan& entry = layout.entries[0];
  incoming->stream = stream;
  incoming->localStart = entry.localStart;
  incoming->localEnd = entry.localEnd;
  // The record's bytes are copied because `layout`, which owns them, ends with this call.
  const unsigned char* record = layout.directory.data() + entry.recordOffset;
  incoming->record.assign(record, record + entry.recordLength);
  incoming->name = entry.name;
  return Ok;
}

}  // namespace kolvane
