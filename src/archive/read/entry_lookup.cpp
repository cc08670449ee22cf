// Finding an entry by name: the current entry and the one after it first (callers walking the
// directory in order find each name at once), then a scan from the first entry. A failed
// lookup puts everything back as it was.
#include <cstring>

#include "archive/read/archive_reader.h"

namespace kolvane {

namespace {

// Names of this length or longer are never sought.
constexpr uint32_t MaxSoughtName = 256;

struct SavedPosition {
  uint64_t index;
  uint64_t recordOffset;
  bool valid;
  EntryInfo info;
  uint64_t localHeaderOffset;
  int32_t counter;
};

SavedPosition SavePosition(const ArchiveReader* reader, const int32_t* entryCounter) {
  return {reader->currentIndex,   reader->currentRecordOffset,
          reader->currentValid,   reader->currentInfo,
          reader->currentLocalHeaderOffset, entryCounter != nullptr ? *entryCounter : 0};
}

void RestorePosition(ArchiveReader* reader, int32_t* entryCounter, const SavedPosition& saved) {
  reader->currentIndex = saved.index;
  reader->currentRecordOffset = saved.recordOffset;
  reader->currentValid = saved.valid;
  reader->currentInfo = saved.info;
  reader->currentLocalHeaderOffset = saved.localHeaderOffset;
  if (entryCounter != nullptr) *entryCounter = saved.counter;
}

// A stored name that cannot be fetched counts as no match. A stored name too long for the
// buffer arrives cut off; it cannot equal the shorter sought name.
bool CurrentNameMatches(ArchiveReader* reader, const char* name, int caseSensitivity) {
  char storedName[MaxSoughtName + 1];
  storedName[MaxSoughtName] = '\0';
  if (GetCurrentEntryInfo(reader, nullptr, storedName, MaxSoughtName, nullptr, 0, nullptr, 0) !=
      Ok)
    return false;
  return CompareEntryNames(storedName, name, caseSensitivity) == 0;
}

}  // namespace

ArchiveResult LocateEntry(ArchiveReader* reader, const char* name, int caseSensitivity,
                          int32_t* entryCounter) {
  if (reader == nullptr || name == nullptr) return ParameterError;
  if (strnlen(name, MaxSoughtName) >= MaxSoughtName) return ParameterError;
  if (!reader->currentValid) return EndOfList;

  const SavedPosition saved = SavePosition(reader, entryCounter);
  if (CurrentNameMatches(reader, name, caseSensitivity)) return Ok;
  if (GoToNextEntry(reader, entryCounter) == Ok && CurrentNameMatches(reader, name, caseSensitivity))
    return Ok;

  ArchiveResult result = GoToFirstEntry(reader);
  if (result == Ok) {
    if (entryCounter != nullptr) *entryCounter = 0;
    while (result == Ok) {
      if (CurrentNameMatches(reader, name, caseSensitivity)) return Ok;
      result = GoToNextEntry(reader, entryCounter);
    }
  }
  RestorePosition(reader, entryCounter, saved);
  return result;
}

int32_t CompareEntryNames(const char* first, const char* second, int caseSensitivity) {
  auto fold = [caseSensitivity](unsigned char c) -> int {
    if (caseSensitivity != 1 && c >= 'a' && c <= 'z') return c - ('a' - 'A');
    return c;
  };
  for (;; ++first, ++second) {
    int a = fold(static_cast<unsigned char>(*first));
    int b = fold(static_cast<unsigned char>(*second));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

}  // namespace kolvane
