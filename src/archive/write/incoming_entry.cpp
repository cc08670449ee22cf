/*
 * Turns the spans that ReadArchiveLayout finds in another archive into entries that can be copied
 * from it. Both readers go through TakeEntry, which copies the central record and the name because
 * the layout ends with the reader's call; the local bytes stay in the file, marked by start and
 * end. The stream is borrowed and not closed here. DropEarlierNamesakes works on such a list in
 * memory, without reading.
 */
#include "archive/write/incoming_entry.h"

#include <unordered_set>

#include "archive/write/archive_layout.h"

namespace kolvane {

namespace {

IncomingEntry TakeEntry(FILE* stream, const ArchiveLayout& layout, const EntrySpan& entry) {
  IncomingEntry incoming;
  incoming.stream = stream;
  incoming.localStart = entry.localStart;
  incoming.localEnd = entry.localEnd;
  const unsigned char* record = layout.directory.data() + entry.recordOffset;
  incoming.record.assign(record, record + entry.recordLength);
  incoming.name = entry.name;
  return incoming;
}

}  // namespace

ArchiveResult ReadIncomingEntry(FILE* stream, IncomingEntry* incoming) {
  ArchiveLayout layout;
  const ArchiveResult read = ReadArchiveLayout(stream, &layout);
  if (read != Ok) return read;
  if (layout.entries.size() != 1) return BadArchive;
  *incoming = TakeEntry(stream, layout, layout.entries[0]);
  return Ok;
}

ArchiveResult ReadIncomingEntries(FILE* stream, size_t count, std::vector<IncomingEntry>* incoming) {
  incoming->clear();
  ArchiveLayout layout;
  const ArchiveResult read = ReadArchiveLayout(stream, &layout);
  if (read != Ok) return read;
  if (count == 0 || layout.entries.size() < count) return BadArchive;
  incoming->reserve(count);
  for (size_t index = 0; index < count; ++index) {
    const EntrySpan& entry = layout.entries[index];
    // Gaps between entries pass, overlaps and backward steps do not: after a span 0-100, a start
    // of 80 is refused. The entries taken before that stay in `incoming`.
    if (index > 0 && entry.localStart < layout.entries[index - 1].localEnd) return BadArchive;
    incoming->push_back(TakeEntry(stream, layout, entry));
  }
  return Ok;
}

bool DropEarlierNamesakes(std::vector<IncomingEntry>* incoming) {
  std::unordered_set<std::string> later;
  std::vector<bool> keep(incoming->size());
  // Going backwards, insert succeeds at the last place of a name: a, b, a gives keep = false,
  // true, true, which leaves b, a.
  for (size_t index = incoming->size(); index-- > 0;)
    keep[index] = later.insert((*incoming)[index].name).second;
  std::vector<IncomingEntry> kept;
  kept.reserve(incoming->size());
  for (size_t index = 0; index < incoming->size(); ++index)
    if (keep[index]) kept.push_back(std::move((*incoming)[index]));
  const bool dropped = kept.size() != incoming->size();
  incoming->swap(kept);
  return dropped;
}

}  // namespace kolvane
