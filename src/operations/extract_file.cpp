// ExtractFile: one entry by its stored name, or every entry whose stored name matches a
// pattern. A pattern walk reads the directory twice: once to add up the sizes of the matching
// entries as the overall total, once to extract each of them by its stored name.
#include <algorithm>

#include "control/control_errors.h"
#include "operations/decode_ahead.h"
#include "operations/extract_operations.h"
#include "operations/match_pattern.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "platform/platform.h"

namespace kolvane {

int32_t ExtractOperations::ExtractFile(const Operation& op, const Text& filename) {
  Progress::Scope call(op.progress);
  const std::string argument = platform::TextToAnsi(filename);
  std::string name = argument;
  std::replace(name.begin(), name.end(), '\\', '/');
  RequireReader(op);
  if (HasWildcard(name)) return ExtractPattern(op, name);
  ExtractionContext context;
  const int32_t result = ExtractEntry(op, argument, context);
  const std::vector<LinkEntryFailure> failures = MakeQueuedLinks(op, context);
  if (!failures.empty()) RaiseError(ErrorOutputFile, failures.front().description.c_str());
  return result;
}

int32_t ExtractOperations::ExtractPattern(const Operation& op, const std::string& pattern) {
  // A walk nested in a running call adds its entries to that call's total.
  uint64_t total = op.progress.Total();
  std::vector<PlannedEntry> planned;
  op.session.GoToEntry(0);
  for (int32_t i = 0; i < EntryCount(op); ++i) {
    FoundEntry entry;
    if (CurrentRecord(op, &entry) && MatchPattern(entry.storedName, pattern)) {
      total += entry.info.uncompressedSize;
      if (op.settings.threads > 1 && !IsFolderEntry(entry))
        planned.push_back({i, entry.info.uncompressedSize});
    }
    op.session.GoToEntry(i + 1);
  }
  op.progress.Start(total);

  // One destination for the whole walk: the folders of one entry stay open for the next.
  ExtractionContext context;
  context.inWalk = true;
  // With more than one thread, the workers decode the matching entries ahead of the walk.
  std::unique_ptr<DecodeAhead> ahead;
  if (!planned.empty()) ahead = PlanDecoding(op, std::move(planned), true);
  context.ahead = ahead.get();
  int32_t result = 0;
  try {
    result = ExtractMatching(op, pattern, context);
  } catch (const AutomationError&) {
    MakeQueuedLinks(op, context);  // the links of the entries extracted so far
    throw;
  }
  const std::vector<LinkEntryFailure> failures = MakeQueuedLinks(op, context);
  if (result != 0) return result;
  op.session.GoToEntry(0);
  if (context.refusal.empty() && !failures.empty()) context.refusal = failures.front().description;
  context.folder.Close();
  if (!context.refusal.empty()) RaiseError(ErrorOutputFile, context.refusal.c_str());
  return 0;
}

int32_t ExtractOperations::ExtractMatching(const Operation& op, const std::string& pattern,
                                           ExtractionContext& context) {
  op.session.GoToEntry(0);
  FoundEntry entry;
  for (int32_t i = 0; i < EntryCount(op); ++i) {
    if (CurrentRecord(op, &entry) && MatchPattern(entry.storedName, pattern)) {
      // Each entry is extracted by its stored name as a nested call, whose name is never
      // taken as a pattern. A raised error ends the walk, leaving what was extracted; an
      // entry refused for a link is passed over and reported when the walk ends.
      Progress::Scope nested(op.progress);
      RequireReader(op);
      context.entryIndex = i;
      const int32_t result = ExtractEntry(op, entry.storedName, context);
      if (result != 0) return result;
    }
    op.session.GoToEntry(i + 1);
  }
  return 0;
}

}  // namespace kolvane
