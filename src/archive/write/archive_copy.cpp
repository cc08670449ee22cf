#include "archive/write/archive_copy.h"

#include "archive/zip_format.h"

namespace kolvane {

namespace zf = zipformat;

RewriteOutput::RewriteOutput(const std::string& targetPath)
    : targetPath_(platform::RewriteTarget(targetPath)), lockOutcome_(lock_.Acquire(targetPath_)) {
  if (lockOutcome_ == platform::LockOutcome::Locked) temp_ = platform::CreateRewriteTemp(targetPath_);
  temp_.asDocument = true;  // a destination made anew gets an ordinary file's mode
}

RewriteOutput::~RewriteOutput() { platform::DiscardTemp(temp_); }

bool RewriteOutput::Write(const void* bytes, size_t length) {
  if (failed_ || !IsOpen()) return false;
  failed_ = !platform::WriteStream(temp_.stream, bytes, length);
  position_ += length;
  return !failed_;
}

bool RewriteOutput::Copy(FILE* source, uint64_t offset, uint64_t length) {
  if (failed_ || !IsOpen()) return false;
  if (length == 0) return true;
  failed_ = !platform::CopyRange(source, offset, temp_.stream, length);
  position_ += length;
  return !failed_;
}

bool RewriteOutput::Commit() {
  if (failed_ || !IsOpen()) {
    platform::DiscardTemp(temp_);
    return false;
  }
  return platform::ReplaceWithTemp(temp_, targetPath_);
}

bool EndsLikeZip64Locator(const unsigned char* record, size_t length) {
  return length >= zf::zip64::LocatorSize &&
         zf::GetU32(record + length - zf::zip64::LocatorSize) == zf::zip64::LocatorSignature;
}

namespace {

// A stored offset for file position `position` under the layout's convention.
bool StoredOffset(const ArchiveLayout& layout, uint64_t position, uint32_t* stored) {
  if (position < layout.offsetBias || position - layout.offsetBias > UINT32_MAX) return false;
  *stored = static_cast<uint32_t>(position - layout.offsetBias);
  return true;
}

// Copies the kept entries in file order, one copy per run of adjacent entries, and records
// where each now starts.
bool CopyEntries(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                 RewriteOutput& output, std::vector<uint64_t>* newStart) {
  newStart->assign(layout.entries.size(), 0);
  uint64_t runStart = 0;
  uint64_t runEnd = 0;
  for (size_t index : layout.fileOrder) {
    if (!keep[index]) continue;
    const EntrySpan& entry = layout.entries[index];
    if (entry.localStart != runEnd) {
      if (!output.Copy(stream, runStart, runEnd - runStart)) return false;
      runStart = entry.localStart;
    }
    (*newStart)[index] = output.Position() + (entry.localStart - runStart);
    runEnd = entry.localEnd;
  }
  return output.Copy(stream, runStart, runEnd - runStart);
}

bool WriteRecord(std::vector<unsigned char> record, uint32_t storedOffset, RewriteOutput& output) {
  zf::PutU32(record.data() + zf::central::LocalHeaderOffset, storedOffset);
  return output.Write(record.data(), record.size());
}

}  // namespace

ArchiveResult CopyArchive(FILE* stream, const ArchiveLayout& layout, const std::vector<bool>& keep,
                          const IncomingEntry* incoming, RewriteOutput& output) {
  uint64_t count = incoming != nullptr ? 1 : 0;
  for (bool kept : keep) count += kept ? 1 : 0;
  if (count > MaxEntryCount) return BadArchive;
  // The record that will end the new directory.
  const unsigned char* lastRecord = nullptr;
  size_t lastLength = 0;
  for (size_t index = 0; index < layout.entries.size(); ++index) {
    if (!keep[index]) continue;
    lastRecord = layout.directory.data() + layout.entries[index].recordOffset;
    lastLength = layout.entries[index].recordLength;
  }
  if (incoming != nullptr) {
    lastRecord = incoming->record.data();
    lastLength = incoming->record.size();
  }
  if (lastRecord != nullptr && EndsLikeZip64Locator(lastRecord, lastLength)) return BadArchive;

  if (!output.Copy(stream, 0, layout.prefixEnd)) return IoError;
  std::vector<uint64_t> newStart;
  if (!CopyEntries(stream, layout, keep, output, &newStart)) return IoError;
  uint64_t incomingStart = output.Position();
  if (incoming != nullptr &&
      !output.Copy(incoming->stream, incoming->localStart,
                   incoming->localEnd - incoming->localStart))
    return IoError;

  uint64_t directoryStart = output.Position();
  for (size_t index = 0; index < layout.entries.size(); ++index) {
    if (!keep[index]) continue;
    const EntrySpan& entry = layout.entries[index];
    const unsigned char* record = layout.directory.data() + entry.recordOffset;
    uint32_t stored = 0;
    if (!StoredOffset(layout, newStart[index], &stored)) return BadArchive;
    if (!WriteRecord({record, record + entry.recordLength}, stored, output)) return IoError;
  }
  if (incoming != nullptr) {
    uint32_t stored = 0;
    if (!StoredOffset(layout, incomingStart, &stored)) return BadArchive;
    if (!WriteRecord(incoming->record, stored, output)) return IoError;
  }
  uint64_t directorySize = output.Position() - directoryStart;

  std::vector<unsigned char> end = layout.endRecord;
  uint32_t storedDirectory = 0;
  if (directorySize > UINT32_MAX || !StoredOffset(layout, directoryStart, &storedDirectory))
    return BadArchive;
  zf::PutU16(end.data() + zf::endrecord::EntriesOnDisk, static_cast<uint32_t>(count));
  zf::PutU16(end.data() + zf::endrecord::TotalEntries, static_cast<uint32_t>(count));
  zf::PutU32(end.data() + zf::endrecord::DirectorySize, static_cast<uint32_t>(directorySize));
  zf::PutU32(end.data() + zf::endrecord::DirectoryOffset, storedDirectory);
  if (!output.Write(end.data(), end.size())) return IoError;
  return Ok;
}

}  // namespace kolvane
