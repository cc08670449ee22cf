// Finding the entry a reading operation names. Names shorter than the reader's lookup limit
// go through LocateEntry (current entry and the next one first, then a scan from the start);
// longer stored names, which ZIP allows up to 65,535 bytes, are found by a scan here.
#include <cstring>
#include <vector>

#include "archive/read/archive_reader.h"
#include "control/control_errors.h"
#include "operations/extract_operations.h"

namespace kolvane {

namespace {

// LocateEntry refuses names of this many bytes or more.
constexpr size_t LocateEntryNameLimit = 256;

}  // namespace

bool IsFolderEntry(const FoundEntry& entry) {
  const bool folderBit = (entry.info.externalAttributes & 0x10) != 0;
  const bool folderName = !entry.storedName.empty() && entry.storedName.back() == '/';
  return folderBit || folderName;
}

void ExtractOperations::RequireReader(CKolvaneCtrl& control) {
  if (control.m_reader == nullptr) control.ThrowError(ErrorZipNotOpen, TextZipNotOpen);
}

bool ExtractOperations::CurrentRecord(CKolvaneCtrl& control, FoundEntry* entry) {
  // Most names fit the first buffer; a longer one is read again whole.
  char name[256];
  ArchiveReader* reader = control.m_reader;
  if (reader == nullptr ||
      GetCurrentEntryInfo(reader, &entry->info, name, sizeof name, nullptr, 0, nullptr, 0) != Ok)
    return false;
  if (entry->info.nameLength < sizeof name) {
    entry->storedName.assign(name, strnlen(name, sizeof name));
    return true;
  }
  std::vector<char> longName(size_t{entry->info.nameLength} + 1, '\0');
  if (GetCurrentEntryInfo(reader, &entry->info, longName.data(),
                          static_cast<uint32_t>(longName.size()), nullptr, 0, nullptr, 0) != Ok)
    return false;
  entry->storedName.assign(longName.data(), strnlen(longName.data(), longName.size()));
  return true;
}

bool ExtractOperations::TryFindEntry(CKolvaneCtrl& control, const std::string& name,
                                     FoundEntry* entry) {
  if (control.m_reader == nullptr) return false;
  if (name.size() < LocateEntryNameLimit) {
    if (LocateEntry(control.m_reader, name.c_str(), 0, &control.m_currentEntry) != Ok)
      return false;
    // The lookup has just read the record; its stored name equals `name` but for case.
    entry->info = control.m_reader->currentInfo;
    entry->storedName = name;
    return true;
  }
  const int32_t start = control.m_currentEntry;
  GlobalInfo global;
  if (GetGlobalInfo(control.m_reader, &global) != Ok) return false;
  const int32_t count = static_cast<int32_t>(global.entryCount);
  // The current entry first, as LocateEntry does, so that a pattern walk over entries of the
  // same name extracts each from its own data; then the rest of the directory.
  const int32_t first = start >= 0 && start < count ? start : 0;
  for (int32_t step = 0; step < count; ++step) {
    const int32_t i = (first + step) % count;
    control.GoToEntry(i);
    if (control.m_currentEntry != i) continue;  // the directory ended early
    if (CurrentRecord(control, entry) &&
        CompareEntryNames(entry->storedName.c_str(), name.c_str(), 0) == 0)
      return true;
  }
  control.GoToEntry(start);
  return false;
}

FoundEntry ExtractOperations::FindEntry(CKolvaneCtrl& control, const std::string& name) {
  FoundEntry entry;
  if (!TryFindEntry(control, name, &entry))
    control.ThrowError(ErrorFileNotFound, TextFileNotFound);
  return entry;
}

int32_t ExtractOperations::EntryCount(CKolvaneCtrl& control) { return control.FileCount(); }

}  // namespace kolvane
