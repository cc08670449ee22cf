// Finding the entry a reading operation names, through the reader's directory index
// (LocateEntry): names of any length, an exact name before one that differs in case.
#include <cstring>
#include <vector>

#include "archive/read/archive_reader.h"
#include "archive/stored_text.h"
#include "control/control_errors.h"
#include "operations/extract_operations.h"
#include "operations/session.h"

namespace kolvane {

bool IsFolderEntry(const FoundEntry& entry) {
  const bool folderBit = (entry.info.externalAttributes & 0x10) != 0;
  const bool folderName = !entry.storedName.empty() && entry.storedName.back() == '/';
  return folderBit || folderName;
}

void ExtractOperations::RequireReader(const Operation& op) {
  if (op.session.Reader() == nullptr) RaiseError(ErrorZipNotOpen, TextZipNotOpen);
}

bool ExtractOperations::CurrentRecord(const Operation& op, FoundEntry* entry) {
  // Most names fit the first buffer; a longer one is read again whole.
  char name[256];
  ArchiveReader* reader = op.session.Reader();
  if (reader == nullptr ||
      GetCurrentEntryInfo(reader, &entry->info, name, sizeof name, nullptr, 0, nullptr, 0) != Ok)
    return false;
  if (entry->info.nameLength < sizeof name) {
    entry->storedName = StoredEntryText(std::string_view(name, strnlen(name, sizeof name)),
                                        entry->info.flags);
    return true;
  }
  std::vector<char> longName(size_t{entry->info.nameLength} + 1, '\0');
  if (GetCurrentEntryInfo(reader, &entry->info, longName.data(),
                          static_cast<uint32_t>(longName.size()), nullptr, 0, nullptr, 0) != Ok)
    return false;
  entry->storedName = StoredEntryText(
      std::string_view(longName.data(), strnlen(longName.data(), longName.size())),
      entry->info.flags);
  return true;
}

bool ExtractOperations::TryFindEntry(const Operation& op, const std::string& name,
                                     FoundEntry* entry) {
  if (op.session.Reader() == nullptr) return false;
  if (LocateEntry(op.session.Reader(), name.c_str(), 0, op.session.CurrentEntryCounter()) != Ok)
    return false;
  return CurrentRecord(op, entry);
}

FoundEntry ExtractOperations::FindEntry(const Operation& op, const std::string& name) {
  FoundEntry entry;
  if (!TryFindEntry(op, name, &entry)) RaiseError(ErrorFileNotFound, TextFileNotFound);
  return entry;
}

int32_t ExtractOperations::EntryCount(const Operation& op) {
  RequireReader(op);
  GlobalInfo global;
  if (GetGlobalInfo(op.session.Reader(), &global) != Ok) return 0;
  return global.entryCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(global.entryCount);
}

}  // namespace kolvane
