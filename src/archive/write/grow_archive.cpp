#include "archive/write/grow_archive.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "archive/write/merge_archive.h"
#include "archive/write/rollback_journal.h"
#include "platform/in_place_file.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

namespace {

// Not a result: the entries must be rewritten by a copy instead.
constexpr std::optional<ArchiveResult> GrowByCopy = std::nullopt;

// The append itself, under the lock that the caller holds on `target`.
// `count` entries of the source, or exactly one for 0. The system's error number of a step
// that failed goes to `cause`.
std::optional<ArchiveResult> GrowLocked(const std::string& target, const std::string& sourcePath, size_t count,
                   bool replaceSameName, int& cause) {
  const auto failed = [&cause](ArchiveResult result) {
    cause = platform::LastErrorNumber();
    return result;
  };
  const RollbackOutcome rollback = ApplyRollbackJournal(target, /*reportForeign=*/false);
  if (rollback == RollbackOutcome::Failed) return failed(IoError);
  // A journal left alone takes the name this append's own would need.
  if (rollback == RollbackOutcome::ForeignJournal) return GrowByCopy;
  ScopedStream source{platform::OpenRead(sourcePath)};
  if (source.stream == nullptr) return failed(IoError);
  ScopedStream archive{platform::OpenForUpdate(target)};
  if (archive.stream == nullptr) {
    // Held by a reader, which a change in place would pull the bytes from under: a copy
    // leaves it reading the old file. (A file that cannot be opened at all fails there too.)
    ScopedStream readable{platform::OpenRead(target)};
    return readable.stream != nullptr ? GrowByCopy : failed(IoError);
  }

  std::vector<IncomingEntry> incoming(1);
  const ArchiveResult taken = count == 0 ? ReadIncomingEntry(source.stream, &incoming[0])
                                         : ReadIncomingEntries(source.stream, count, &incoming);
  if (taken != Ok) return BadArchive;
  // Every old entry stays where it is: of their local headers only those that could reach
  // the directory, where the append writes, are read.
  ArchiveLayout layout;
  if (ReadArchiveLayout(archive.stream, &layout, LocalHeaders::NearDirectory) != Ok)
    return BadArchive;

  // An entry that replaces another, old or new, leaves a gap that only a copy closes.
  if (replaceSameName) {
    if (DropEarlierNamesakes(&incoming)) return GrowByCopy;
    std::unordered_set<std::string> names;
    for (const IncomingEntry& entry : incoming) names.insert(entry.name);
    for (const EntrySpan& old : layout.entries)
      if (names.count(old.name) != 0) return GrowByCopy;
  }

  // Every old entry stays where it is; the new ones take the old directory's place, their
  // bytes one range of the source (entries a writer left one after another).
  std::vector<bool> keep(layout.entries.size(), true);
  std::vector<uint64_t> newStart(layout.entries.size());
  for (size_t i = 0; i < layout.entries.size(); ++i) newStart[i] = layout.entries[i].localStart;
  const uint64_t sourceStart = incoming.front().localStart;
  const uint64_t incomingLength = incoming.back().localEnd - sourceStart;
  std::vector<uint64_t> incomingStart(incoming.size());
  for (size_t i = 0; i < incoming.size(); ++i) {
    if (i > 0 && incoming[i].localStart != incoming[i - 1].localEnd) return BadArchive;
    incomingStart[i] = layout.directoryStart + (incoming[i].localStart - sourceStart);
  }
  const uint64_t directoryStart = layout.directoryStart + incomingLength;
  // The old records, unchanged, are written from the bytes the layout read, then the rest.
  std::vector<unsigned char> tail;
  size_t kept = 0;
  ArchiveResult built = BuildDirectoryTail(archive.stream, layout, keep, newStart, incoming,
                                           incomingStart, directoryStart, &tail, &kept);
  if (built != Ok) return built == BadArchive ? BadArchive : failed(WriteFailed);
  const uint64_t appendStart = layout.directoryStart;
  const uint64_t newLength = directoryStart + kept + tail.size();

  // The bytes the append overwrites are the directory and the end record the layout read,
  // when nothing lies between or after them.
  SavedBytes saved;
  if (!layout.hasZip64Record) {
    saved.head = layout.directory.data();
    saved.headLength = layout.directory.size();
    saved.rest = layout.endRecord.data();
    saved.restLength = layout.endRecord.size();
  }
  const std::string journalPath = platform::JournalPathOf(target);
  if (!WriteRollbackJournal(journalPath, archive.stream, appendStart, newLength, saved))
    return failed(WriteFailed);
  // From here on the archive changes: any failure puts the saved bytes back.
  bool grown = platform::SeekStream(archive.stream, appendStart) &&
               platform::CopyRange(source.stream, sourceStart, archive.stream, incomingLength) &&
               (kept == 0 || platform::WriteStream(archive.stream, layout.directory.data(), kept)) &&
               platform::WriteStream(archive.stream, tail.data(), tail.size()) &&
               platform::TruncateStream(archive.stream, newLength) &&
               platform::FlushToDisk(archive.stream);
  if (!grown) cause = platform::LastErrorNumber();
  // Closed before any rollback, which opens the archive for update itself.
  if (fclose(archive.stream) != 0 && grown) {
    cause = platform::LastErrorNumber();
    grown = false;
  }
  archive.stream = nullptr;
  const bool journalRemoved = grown && platform::RemoveFile(journalPath);
  if (grown && !journalRemoved) cause = platform::LastErrorNumber();
  if (journalRemoved) {
    // Should this flush fail, a power loss may bring the journal back, and with it the old
    // archive: the append is then lost as a whole, never half done.
    platform::FlushFolderOf(journalPath);
    return Ok;
  }
  ApplyRollbackJournal(target);  // when this fails too, the next rewrite of the archive retries
  return WriteFailed;
}

ArchiveResult Grow(const std::string& targetPath, const std::string& sourcePath, size_t count,
                   bool replaceSameName, int* systemError) {
  std::optional<ArchiveResult> result = IoError;
  int cause = 0;
  {
    const std::string target = platform::RewriteTarget(targetPath);
    platform::RewriteLock lock;  // held for the whole append, so no other rewrite rolls it back
    if (lock.Acquire(target, /*inPlace=*/true) == platform::LockOutcome::Locked)
      result = GrowLocked(target, sourcePath, count, replaceSameName, cause);
    else
      cause = platform::LastErrorNumber();
  }
  // Dropping an entry moves the others: that takes the copy, under a lock of its own.
  if (result == GrowByCopy)
    return count == 0 ? MergeArchive(targetPath, sourcePath, replaceSameName, systemError)
                      : MergeEntries(targetPath, sourcePath, count, replaceSameName, systemError);
  if (systemError != nullptr) *systemError = result == Ok ? 0 : cause;
  return *result;
}

}  // namespace

ArchiveResult GrowArchive(const std::string& targetPath, const std::string& sourcePath,
                    bool replaceSameName, int* systemError) {
  return Grow(targetPath, sourcePath, 0, replaceSameName, systemError);
}

ArchiveResult GrowEntries(const std::string& targetPath, const std::string& sourcePath, size_t count,
                    bool replaceSameName, int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  if (count == 0) return BadArchive;
  return Grow(targetPath, sourcePath, count, replaceSameName, systemError);
}

}  // namespace kolvane
