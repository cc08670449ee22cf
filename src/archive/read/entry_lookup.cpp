// Finding an entry by name through the directory index: the index gives the entry's number,
// and one record read makes it current. A failed lookup changes nothing.
#include <cstring>
#include <new>

#include "archive/read/archive_reader.h"
#include "archive/read/directory_index.h"

namespace kolvane {

ArchiveResult LocateEntry(ArchiveReader* reader, const char* name, int caseSensitivity,
                          int32_t* entryCounter) {
  if (reader == nullptr || name == nullptr || reader->index == nullptr) return ParameterError;
  if (!reader->currentValid) return EndOfList;

  const uint64_t current = reader->currentIndex;
  uint64_t found = 0;
  if (!reader->index->Find(name, strlen(name), caseSensitivity, current, &found))
    return EndOfList;
  if (found == current) return Ok;

  const int32_t counterBefore = entryCounter != nullptr ? *entryCounter : 0;
  const uint64_t recordOffset = reader->currentRecordOffset;
  const EntryInfo info = reader->currentInfo;
  const uint64_t localHeaderOffset = reader->currentLocalHeaderOffset;
  const ArchiveResult result = GoToEntryNumber(reader, found, nullptr);
  if (result != Ok) {
    reader->currentIndex = current;
    reader->currentRecordOffset = recordOffset;
    reader->currentValid = true;
    reader->currentInfo = info;
    reader->currentLocalHeaderOffset = localHeaderOffset;
    return result;
  }
  // As the steps there would count: one for the next entry, else from 0 after a restart.
  if (entryCounter != nullptr)
    *entryCounter = found == current + 1 ? counterBefore + 1 : static_cast<int32_t>(found);
  return Ok;
}

ArchiveResult FindEntriesNamed(ArchiveReader* reader, const std::string& name,
                               int caseSensitivity, std::vector<uint64_t>* numbers) {
  if (reader == nullptr || numbers == nullptr || reader->index == nullptr) return ParameterError;
  try {
    reader->index->FindAll(name.data(), name.size(), caseSensitivity, numbers);
  } catch (const std::bad_alloc&) {
    return InternalError;
  }
  return Ok;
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
