// Finding the entry a reading operation names, through the reader's directory index
// (LocateEntry): names of any length, an exact name before one that differs in case.
#include "archive/read/archive_reader.h"
#include "archive/read/current_entry_text.h"
#include "control/control_errors.h"
#include "operations/extract_operations.h"
#include "operations/session.h"

namespace kolvane {

bool IsFolderEntry(const FoundEntry& entry) {
  const bool folderBit = (entry.info.externalAttributes & 0x10) != 0;
  // The empty test must come first, since back() on an empty string is undefined. A name such as
  // "docs/" makes a folder even with attributes 0x20.
  const bool folderName = !entry.storedName.empty() && entry.storedName.back() == '/';
  return folderBit || folderName;
}

void ExtractOperations::RequireReader(const Operation& op) {
  if (op.session.Reader() == nullptr) RaiseError(ErrorZipNotOpen, TextZipNotOpen);
}

bool ExtractOperations::CurrentRecord(const Operation& op, FoundEntry* entry) {
  CurrentEntryText text;
  ArchiveReader* reader = op.session.Reader();
  if (reader == nullptr || ReadCurrentEntryText(reader, false, &text) != Ok)
    return false;
  // Filled only after the read succeeded, so a false result leaves *entry as it was.
  entry->info = text.info;
  entry->storedName = std::move(text.name);
  entry->nameFromBlock = text.nameFromBlock;
  return true;
}

bool ExtractOperations::TryFindEntry(const Operation& op, const std::string& name,
                                     FoundEntry* entry) {
  if (op.session.Reader() == nullptr) return false;
  if (LocateEntry(op.session.Reader(), name.c_str(), 0, op.session.CurrentEntryCounter()) != Ok)
    return false;
  return CurrentRecord(op, entry);
}

// A missing archive or an unreadable record also ends as "File not found in ZIP."; callers that
// want "ZIP not open" call RequireReader first.
FoundEntry ExtractOperations::FindEntry(const Operation& op, const std::string& name) {
  FoundEntry entry;
  if (!TryFindEntry(op, name, &entry)) RaiseError(ErrorFileNotFound, TextFileNotFound);
  return entry;
}

int32_t ExtractOperations::EntryCount(const Operation& op) {
  RequireReader(op);
  GlobalInfo global;
  // A failed read counts as 0 entries, which a caller can't tell from an empty archive.
  if (GetGlobalInfo(op.session.Reader(), &global) != Ok) return 0;
  // Clamped to fit the signed result: 3,000,000,000 entries are given as 2,147,483,647 instead of
  // a negative number.
  return global.entryCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(global.entryCount);
}

}  // namespace kolvane
