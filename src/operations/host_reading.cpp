// What a host of the C++ interface reads beyond the automation members: an entry's whole
// record by its index and its exact time, and the archive comment without the automation
// member's limit.
#include <climits>
#include <vector>

#include "archive/read/archive_reader.h"
#include "archive/stored_text.h"
#include "control/control_errors.h"
#include "operations/extract_operations.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "platform/platform.h"

namespace kolvane {

bool ExtractOperations::EntryRecordAt(CKolvaneCtrl& control, int32_t index, FoundEntry* entry,
                                      uint64_t* localHeaderOffset) {
  if (control.m_session->Reader() == nullptr || index < 0) return false;
  control.m_session->GoToEntry(index);
  if (control.m_session->CurrentEntry() != index || !CurrentRecord(control, entry)) return false;
  if (localHeaderOffset != nullptr) *localHeaderOffset = control.m_session->Reader()->currentLocalHeaderOffset;
  return true;
}

bool ExtractOperations::CurrentExactTime(CKolvaneCtrl& control, const EntryInfo& info,
                                         std::vector<unsigned char>* extra, ExactTime* time) {
  if (control.m_session->Reader() == nullptr || info.extraLength == 0) return false;
  extra->resize(info.extraLength);  // keeps its capacity from entry to entry
  if (GetCurrentEntryInfo(control.m_session->Reader(), nullptr, nullptr, 0, extra->data(),
                          static_cast<uint32_t>(extra->size()), nullptr, 0) != Ok)
    return false;
  return FindExactModificationTime(extra->data(), extra->size(), time);
}

std::string ExtractOperations::StoredNameAt(CKolvaneCtrl& control, int32_t index) {
  RequireReader(control);
  FoundEntry entry;
  if (!EntryRecordAt(control, index, &entry, nullptr))
    control.ThrowError(ErrorFileNotFound, TextFileNotFound);
  return entry.storedName;
}

int32_t ExtractOperations::ExtractEntryAt(CKolvaneCtrl& control, int32_t index,
                                          ExtractionContext& context) {
  Progress::Scope call(*control.m_progress);
  // The lookup by name tries the current entry first, so that this entry is the one read.
  const std::string name = StoredNameAt(control, index);
  context.entryIndex = index;
  return ExtractEntry(control, name, context);
}

int32_t ExtractOperations::TestEntryAt(CKolvaneCtrl& control, int32_t index) {
  return TestFile(control, platform::AnsiToText(StoredNameAt(control, index)));
}

std::vector<int32_t> ExtractOperations::EntriesNamed(CKolvaneCtrl& control,
                                                     const std::string& name, bool ignoreCase) {
  std::vector<uint64_t> numbers;
  std::vector<int32_t> indexes;
  if (control.m_reader == nullptr ||
      FindEntriesNamed(control.m_reader, name, ignoreCase ? 0 : 1, &numbers) != Ok)
    return indexes;
  for (uint64_t number : numbers)
    if (number <= INT32_MAX) indexes.push_back(static_cast<int32_t>(number));
  return indexes;
}

std::string ExtractOperations::WholeArchiveComment(CKolvaneCtrl& control) {
  RequireReader(control);
  GlobalInfo global;
  if (GetGlobalInfo(control.m_session->Reader(), &global) != Ok || global.commentLength == 0) return {};
  std::vector<char> buffer(global.commentLength);
  int32_t length = GetGlobalComment(control.m_session->Reader(), buffer.data(), global.commentLength);
  if (length <= 0) return {};
  return StoredUnflaggedText(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace kolvane
