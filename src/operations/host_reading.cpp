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

bool ExtractOperations::EntryRecordAt(const Operation& op, int32_t index, FoundEntry* entry,
                                      uint64_t* localHeaderOffset) {
  if (op.session.Reader() == nullptr || index < 0) return false;
  op.session.GoToEntry(index);
  if (op.session.CurrentEntry() != index || !CurrentRecord(op, entry)) return false;
  if (localHeaderOffset != nullptr)
    *localHeaderOffset = op.session.Reader()->currentLocalHeaderOffset;
  return true;
}

bool ExtractOperations::CurrentExactTime(const Operation& op, const EntryInfo& info,
                                         std::vector<unsigned char>* extra, ExactTime* time) {
  if (op.session.Reader() == nullptr || info.extraLength == 0) return false;
  extra->resize(info.extraLength);  // keeps its capacity from entry to entry
  if (GetCurrentEntryInfo(op.session.Reader(), nullptr, nullptr, 0, extra->data(),
                          static_cast<uint32_t>(extra->size()), nullptr, 0) != Ok)
    return false;
  return FindExactModificationTime(extra->data(), extra->size(), time);
}

std::string ExtractOperations::StoredNameAt(const Operation& op, int32_t index) {
  RequireReader(op);
  FoundEntry entry;
  if (!EntryRecordAt(op, index, &entry, nullptr)) RaiseError(ErrorFileNotFound, TextFileNotFound);
  return entry.storedName;
}

int32_t ExtractOperations::ExtractEntryAt(const Operation& op, int32_t index,
                                          ExtractionContext& context) {
  Progress::Scope call(op.progress);
  // The lookup by name tries the current entry first, so that this entry is the one read.
  const std::string name = StoredNameAt(op, index);
  context.entryIndex = index;
  return ExtractEntry(op, name, context);
}

int32_t ExtractOperations::TestEntryAt(const Operation& op, int32_t index, DecodeAhead* ahead) {
  // Through the host's text as TestFile takes it, so that the name is TestFile's.
  return TestNamed(op, platform::TextToAnsi(platform::AnsiToText(StoredNameAt(op, index))),
                   ahead);
}

std::vector<int32_t> ExtractOperations::EntriesNamed(const Operation& op,
                                                     const std::string& name, bool ignoreCase) {
  std::vector<uint64_t> numbers;
  std::vector<int32_t> indexes;
  if (op.session.Reader() == nullptr ||
      FindEntriesNamed(op.session.Reader(), name, ignoreCase ? 0 : 1, &numbers) != Ok)
    return indexes;
  for (uint64_t number : numbers)
    if (number <= INT32_MAX) indexes.push_back(static_cast<int32_t>(number));
  return indexes;
}

std::string ExtractOperations::WholeArchiveComment(const Operation& op) {
  RequireReader(op);
  GlobalInfo global;
  if (GetGlobalInfo(op.session.Reader(), &global) != Ok || global.commentLength == 0) return {};
  std::vector<char> buffer(global.commentLength);
  int32_t length = GetGlobalComment(op.session.Reader(), buffer.data(), global.commentLength);
  if (length <= 0) return {};
  return StoredUnflaggedText(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace kolvane
