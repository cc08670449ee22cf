#include "archive/write/grow_archive.h"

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

constexpr int32_t GrowCannotOpen = -1;
constexpr int32_t GrowRefused = -2;
constexpr int32_t GrowCannotWrite = -3;
constexpr int32_t GrowByCopy = 1;  // not a result: the entries must be rewritten instead

// The append itself, under the lock that the caller holds on `target`.
int32_t GrowLocked(const std::string& target, const std::string& sourcePath, bool replaceSameName) {
  const RollbackOutcome rollback = ApplyRollbackJournal(target, /*reportForeign=*/false);
  if (rollback == RollbackOutcome::Failed) return GrowCannotOpen;
  // A journal left alone takes the name this append's own would need.
  if (rollback == RollbackOutcome::ForeignJournal) return GrowByCopy;
  ScopedStream source{platform::OpenRead(sourcePath)};
  if (source.stream == nullptr) return GrowCannotOpen;
  ScopedStream archive{platform::OpenForUpdate(target)};
  if (archive.stream == nullptr) {
    // Held by a reader, which a change in place would pull the bytes from under: a copy
    // leaves it reading the old file. (A file that cannot be opened at all fails there too.)
    ScopedStream readable{platform::OpenRead(target)};
    return readable.stream != nullptr ? GrowByCopy : GrowCannotOpen;
  }

  IncomingEntry incoming;
  if (ReadIncomingEntry(source.stream, &incoming) != Ok) return GrowRefused;
  ArchiveLayout layout;
  if (ReadArchiveLayout(archive.stream, &layout) != Ok) return GrowRefused;

  if (replaceSameName)
    for (const EntrySpan& old : layout.entries)
      if (old.name == incoming.name) return GrowByCopy;

  // Every old entry stays where it is; the new one takes the old directory's place.
  std::vector<bool> keep(layout.entries.size(), true);
  std::vector<uint64_t> newStart(layout.entries.size());
  for (size_t i = 0; i < layout.entries.size(); ++i) newStart[i] = layout.entries[i].localStart;
  const uint64_t incomingStart = layout.directoryStart;
  const uint64_t incomingLength = incoming.localEnd - incoming.localStart;
  const uint64_t directoryStart = incomingStart + incomingLength;
  std::vector<unsigned char> tail;
  ArchiveResult built = BuildDirectoryTail(archive.stream, layout, keep, newStart, &incoming,
                                           incomingStart, directoryStart, &tail);
  if (built != Ok) return built == BadArchive ? GrowRefused : GrowCannotWrite;

  const std::string journalPath = platform::JournalPathOf(target);
  if (!WriteRollbackJournal(journalPath, archive.stream, incomingStart, directoryStart + tail.size()))
    return GrowCannotWrite;
  // From here on the archive changes: any failure puts the saved bytes back.
  bool grown = platform::SeekStream(archive.stream, incomingStart) &&
               platform::CopyRange(source.stream, incoming.localStart, archive.stream,
                                   incomingLength) &&
               platform::WriteStream(archive.stream, tail.data(), tail.size()) &&
               platform::TruncateStream(archive.stream, directoryStart + tail.size()) &&
               platform::FlushToDisk(archive.stream);
  // Closed before any rollback, which opens the archive for update itself.
  grown = fclose(archive.stream) == 0 && grown;
  archive.stream = nullptr;
  if (grown && platform::RemoveFile(journalPath)) {
    // Should this flush fail, a power loss may bring the journal back, and with it the old
    // archive: the append is then lost as a whole, never half done.
    platform::FlushFolderOf(journalPath);
    return 0;
  }
  ApplyRollbackJournal(target);  // when this fails too, the next rewrite of the archive retries
  return GrowCannotWrite;
}

}  // namespace

int32_t GrowArchive(const std::string& targetPath, const std::string& sourcePath,
                    bool replaceSameName) {
  int32_t result = GrowCannotOpen;
  {
    const std::string target = platform::RewriteTarget(targetPath);
    platform::RewriteLock lock;  // held for the whole append, so no other rewrite rolls it back
    if (lock.Acquire(target, /*inPlace=*/true) != platform::LockOutcome::Locked)
      return GrowCannotOpen;
    result = GrowLocked(target, sourcePath, replaceSameName);
  }
  // Dropping an entry moves the others: that takes the copy, under a lock of its own.
  if (result == GrowByCopy) return MergeArchive(targetPath, sourcePath, replaceSameName);
  return result;
}

}  // namespace kolvane
