/*
 * Puts archive bytes on disk, opens them by path and reads entries through the same calls for
 * every test. The results of opening, reading and closing stay apart in ReadOutcome, so a test can
 * tell at which stage an entry failed.
 */
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {

ArchiveReader* OpenArchiveBytes(const TempDir& dir, const std::string& bytes) {
  static int serial = 0;
  // The counter is shared by all calls, so a second archive in the same directory never overwrites
  // one that a reader still has open.
  std::string path = dir.File("archive" + std::to_string(++serial) + ".zip");
  WriteFileBytes(path, bytes);
  return ArchiveReader::Open(path);
}

ReadOutcome ReadCurrent(ArchiveReader* reader, const char* password, uint32_t blockSize) {
  ReadOutcome outcome;
  outcome.open = OpenCurrentEntry(reader, password);
  if (outcome.open != Ok) return outcome;
  std::string block(blockSize, '\0');
  for (;;) {
    int32_t count = ReadCurrentEntry(reader, block.data(), blockSize);
    if (count <= 0) {
      outcome.lastRead = count;
      break;
    }
    outcome.data.append(block.data(), static_cast<size_t>(count));
  }
  // Reached after a negative read too, so a damaged entry is closed before the walk moves on.
  outcome.close = CloseCurrentEntry(reader);
  return outcome;
}

ReadOutcome ReadNamed(ArchiveReader* reader, const std::string& name, const char* password) {
  ArchiveResult found = LocateEntry(reader, name.c_str(), 1, nullptr);
  if (found != Ok) {
    ReadOutcome outcome;
    outcome.open = found;
    return outcome;
  }
  return ReadCurrent(reader, password);
}

std::vector<ListedEntry> ListEntries(ArchiveReader* reader) {
  std::vector<ListedEntry> entries;
  if (GoToFirstEntry(reader) != Ok) return entries;
  do {
    ListedEntry entry;
    char name[65536];
    if (GetCurrentEntryInfo(reader, &entry.info, name, sizeof name, nullptr, 0, nullptr, 0) != Ok)
      break;
    entry.name.assign(name, entry.info.nameLength);
    entries.push_back(entry);
  } while (GoToNextEntry(reader, nullptr) == Ok);
  return entries;
}

}  // namespace kolvane::testing
