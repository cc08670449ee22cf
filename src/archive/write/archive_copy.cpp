/*
 * Writes a new archive from the kept entries of an old one plus entries from other streams. Data
 * goes out in a fixed order: the bytes before the first entry, the kept entries, the incoming
 * ones, then the directory with its end records. The two copying steps note where each entry
 * lands, and the directory builder turns those positions into stored offsets, so it can run only
 * after them. Both steps join neighbouring entries into runs, and the builder does the same with
 * directory records that need no change.
 */
#include "archive/write/archive_copy.h"

#include "archive/write/end_records.h"
#include "archive/write/record_offset.h"
#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

// Readers look for a ZIP64 locator in the bytes directly before the end record. A record that ends
// the directory and has the signature at that distance from its end would be taken for one.
bool EndsLikeZip64Locator(const unsigned char* record, size_t length) {
  return length >= zf::zip64::LocatorSize &&
         zf::GetU32(record + length - zf::zip64::LocatorSize) == zf::zip64::LocatorSignature;
}

namespace {

// A stored offset for file position `position` under the layout's convention.
bool StoredOffset(const ArchiveLayout& layout, uint64_t position, uint64_t* stored) {
  // The bias is what the archive's stored offsets leave out. A position below it has no unsigned
  // stored form.
  if (position < layout.offsetBias) return false;
  *stored = position - layout.offsetBias;
  return true;
}

// Copies the kept entries in file order, one copy per run of adjacent entries, and records
// where each now starts.
bool CopyEntries(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                 ArchiveReplacement& output, std::vector<uint64_t>* newStart) {
  newStart->assign(layout.entries.size(), 0);
  uint64_t runStart = 0;
  uint64_t runEnd = 0;
  for (size_t index : layout.fileOrder) {
    if (!keep[index]) continue;
    const EntrySpan& entry = layout.entries[index];
    // A gap ends the run. With entries at 100-200, 200-300 and 400-500, the first two form one run
    // of 200 bytes, copied when the third is met; if that run lands at 100, the third lands at
    // 300. The very first flush may copy zero bytes. Until a run is flushed, Position() is still
    // where the run will begin, which is why the offset within the run is added to it.
    if (entry.localStart != runEnd) {
      if (!output.Copy(stream, runStart, runEnd - runStart)) return false;
      runStart = entry.localStart;
    }
    (*newStart)[index] = output.Position() + (entry.localStart - runStart);
    runEnd = entry.localEnd;
  }
  return output.Copy(stream, runStart, runEnd - runStart);
}

// Whether RecordWithOffset would give back `record` as it is for `storedOffset`: the offset
// it holds in 32 bits (no ZIP64 marker there) is that one.
bool UnchangedRecord(const unsigned char* record, uint64_t storedOffset) {
  // The marker means that the real offset is in the ZIP64 extra field, so such a record goes
  // through RecordWithOffset even if its entry did not move.
  const uint32_t held = zf::GetU32(record + zf::central::LocalHeaderOffset);
  return held != zf::zip64::Marker32 && held == storedOffset;
}

ArchiveResult AppendRecord(const unsigned char* record, size_t length, uint64_t storedOffset,
                           std::vector<unsigned char>* tail) {
  std::vector<unsigned char> moved;
  if (RecordWithOffset(record, length, storedOffset, &moved) != Ok) return BadArchive;
  tail->insert(tail->end(), moved.begin(), moved.end());
  return Ok;
}

}  // namespace

// Kept records come first in directory order, then the incoming ones, then the end records and the
// old archive comment. newStart is indexed like layout.entries and incomingStart like incoming.
// When reusedPrefix is given, it receives the length of the unchanged opening run, which is left
// out of the tail; the caller must have those bytes standing at directoryStart, directly before
// the tail. After a failure the tail may be partly filled.
ArchiveResult BuildDirectoryTail(FILE* stream, const ArchiveLayout& layout,
                                 const std::vector<bool>& keep,
                                 const std::vector<uint64_t>& newStart,
                                 const std::vector<IncomingEntry>& incoming,
                                 const std::vector<uint64_t>& incomingStart,
                                 uint64_t directoryStart, std::vector<unsigned char>* tail,
                                 size_t* reusedPrefix) {
  tail->clear();
  if (reusedPrefix != nullptr) *reusedPrefix = 0;
  uint64_t count = incoming.size();
  for (bool kept : keep) count += kept ? 1 : 0;
  // The record that will end the new directory.
  const unsigned char* lastRecord = nullptr;
  size_t lastLength = 0;
  // Directory order counts here, not file order: the last kept record wins, unless incoming
  // records follow it.
  for (size_t index = 0; index < layout.entries.size(); ++index) {
    if (!keep[index]) continue;
    lastRecord = layout.directory.data() + layout.entries[index].recordOffset;
    lastLength = layout.entries[index].recordLength;
  }
  if (!incoming.empty()) {
    lastRecord = incoming.back().record.data();
    lastLength = incoming.back().record.size();
  }
  bool lastEndsLikeLocator = lastRecord != nullptr && EndsLikeZip64Locator(lastRecord, lastLength);
  // With no record left, the bytes before the end record are the last ones of the stub.
  if (lastRecord == nullptr && layout.prefixEnd >= zf::zip64::LocatorSize) {
    unsigned char signature[4];
    if (platform::ReadAt(stream, layout.prefixEnd - zf::zip64::LocatorSize, signature,
                         sizeof signature) != static_cast<int64_t>(sizeof signature))
      return IoError;
    lastEndsLikeLocator = zf::GetU32(signature) == zf::zip64::LocatorSignature;
  }

  // Records whose entries stay where they were (all of them, when the archive grows) are
  // the same bytes: each run of them, back to back in the directory, goes in whole.
  size_t runStart = 0;
  size_t runEnd = 0;
  auto flushRun = [&] {
    // The run that opens the directory stays where it is, for a caller that writes it.
    if (reusedPrefix != nullptr && runStart == 0 && tail->empty() && *reusedPrefix == 0)
      *reusedPrefix = runEnd;
    else
      tail->insert(tail->end(), layout.directory.begin() + static_cast<ptrdiff_t>(runStart),
                   layout.directory.begin() + static_cast<ptrdiff_t>(runEnd));
    runStart = runEnd = 0;
  };
  if (reusedPrefix == nullptr)
    tail->reserve(layout.directory.size() + MaxEndRecordsSize + layout.endRecord.size());
  for (size_t index = 0; index < layout.entries.size(); ++index) {
    if (!keep[index]) continue;
    const EntrySpan& entry = layout.entries[index];
    const unsigned char* record = layout.directory.data() + entry.recordOffset;
    uint64_t stored = 0;
    if (!StoredOffset(layout, newStart[index], &stored)) return BadArchive;
    if (UnchangedRecord(record, stored)) {
      // Equal ends mean that no run is open. With records at 0-60, 60-130 and 130-200 and the
      // second dropped, the third does not begin at 60, so 0-60 is flushed and a new run opens at
      // 130.
      if (runEnd != entry.recordOffset || runStart == runEnd) {
        flushRun();
        runStart = entry.recordOffset;
      }
      runEnd = entry.recordOffset + entry.recordLength;
      continue;
    }
    // The pending run precedes this record in the directory, so it has to go out first.
    flushRun();
    ArchiveResult appended = AppendRecord(record, entry.recordLength, stored, tail);
    if (appended != Ok) return appended;
  }
  flushRun();
  for (size_t index = 0; index < incoming.size(); ++index) {
    uint64_t stored = 0;
    if (!StoredOffset(layout, incomingStart[index], &stored)) return BadArchive;
    ArchiveResult appended = AppendRecord(incoming[index].record.data(),
                                          incoming[index].record.size(), stored, tail);
    if (appended != Ok) return appended;
  }

  EndFigures figures;
  figures.entryCount = count;
  // Measured before the end records are added, and with the reused prefix counted in, since it is
  // part of the directory even though the tail lacks it.
  figures.directorySize = (reusedPrefix != nullptr ? *reusedPrefix : 0) + tail->size();
  if (!StoredOffset(layout, directoryStart, &figures.directoryOffset)) return BadArchive;
  // The kept end record is its fixed part followed by the comment, so the rest of its length is
  // the comment's.
  figures.commentLength = static_cast<uint32_t>(layout.endRecord.size() - zf::endrecord::FixedSize);
  figures.keepZip64 = layout.hasZip64Record;
  bool zip64 = figures.keepZip64 || NeedsZip64End(figures);
  // Without ZIP64 records the end record directly follows the last record, whose bytes would then
  // pass for a locator. With them, a real locator stands in between and the likeness does no harm.
  if (!zip64 && lastEndsLikeLocator) return BadArchive;
  unsigned char end[MaxEndRecordsSize];
  size_t endLength = FillEndRecords(figures, end);
  tail->insert(tail->end(), end, end + endLength);
  const unsigned char* comment = layout.endRecord.data() + zf::endrecord::FixedSize;
  tail->insert(tail->end(), comment, comment + figures.commentLength);
  return Ok;
}

bool CopyIncoming(const std::vector<IncomingEntry>& incoming, ArchiveReplacement& output,
                  std::vector<uint64_t>* incomingStart) {
  incomingStart->assign(incoming.size(), 0);
  FILE* runStream = nullptr;
  uint64_t runStart = 0;
  uint64_t runEnd = 0;
  for (size_t index = 0; index < incoming.size(); ++index) {
    const IncomingEntry& entry = incoming[index];
    // Equal offsets in different files are not neighbours, so a change of stream also ends the
    // run. A null runStream means that no run has begun.
    if (entry.stream != runStream || entry.localStart != runEnd) {
      if (runStream != nullptr && !output.Copy(runStream, runStart, runEnd - runStart))
        return false;
      runStream = entry.stream;
      runStart = entry.localStart;
    }
    (*incomingStart)[index] = output.Position() + (entry.localStart - runStart);
    runEnd = entry.localEnd;
  }
  return runStream == nullptr || output.Copy(runStream, runStart, runEnd - runStart);
}

ArchiveResult CopyArchive(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                          const std::vector<IncomingEntry>& incoming, ArchiveReplacement& output) {
  if (!output.Copy(stream, 0, layout.prefixEnd)) return IoError;
  std::vector<uint64_t> newStart;
  if (!CopyEntries(stream, layout, keep, output, &newStart)) return IoError;
  std::vector<uint64_t> incomingStart;
  if (!CopyIncoming(incoming, output, &incomingStart)) return IoError;

  std::vector<unsigned char> tail;
  // Position() is now just past the last entry's data, which is where the directory begins.
  ArchiveResult built = BuildDirectoryTail(stream, layout, keep, newStart, incoming, incomingStart,
                                           output.Position(), &tail);
  if (built != Ok) return built;
  return output.Write(tail.data(), tail.size()) ? Ok : IoError;
}

}  // namespace kolvane
