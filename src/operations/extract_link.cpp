// ExtractFile's link entries (made on Unix with the link type in their mode): the data is the
// link's target. A target that is absolute or leads outside the destination is refused
// unless UnsafeLinks is set; the link replaces a file or link standing at its name.
#include "archive/read/archive_reader.h"
#include "control/control_errors.h"
#include "operations/add_rules.h"  // ProgressPercent
#include "operations/extract_operations.h"

namespace kolvane {

namespace {

// Longer targets than this are not links any system makes (PATH_MAX).
constexpr uint32_t LongestLinkTarget = 4096;
constexpr int ErrorNameTooLong = 36;  // ENAMETOOLONG
constexpr int ErrorInvalid = 22;      // EINVAL

}  // namespace

int32_t ExtractOperations::WriteEntryLink(CKolvaneCtrl& control, ExtractionContext& context,
                                          const std::string& argument,
                                          const EntryPlacement& placement, bool dataOpen,
                                          const FoundEntry& entry) {
  // The whole target is read first: a link is made complete or not at all.
  std::string target;
  int32_t read = ParameterError;
  if (dataOpen) {
    char chunk[512];
    while ((read = ReadCurrentEntry(control.m_reader, chunk, sizeof chunk)) > 0) {
      if (target.size() + static_cast<size_t>(read) > LongestLinkTarget) break;
      target.append(chunk, static_cast<size_t>(read));
    }
  }
  const uint32_t done = static_cast<uint32_t>(target.size());
  const bool tooLong = read > 0;
  const int32_t result = FinishEntryData(control, tooLong ? 0 : read, false, done, entry.info);
  if (tooLong) RaiseOutputFileError(control, ErrorNameTooLong);
  if (result != 0) return result;  // damaged data makes no link
  if (target.empty() || target.find('\0') != std::string::npos)
    RaiseOutputFileError(control, ErrorInvalid);

  // A link at a path the host chose is made in that path's folder.
  if (!placement.hostPath.empty()) OpenPlacement(control, context, placement.root, false);
  if (!control.m_unsafeLinks && !context.folder.LinkStaysInside(placement.relative, target))
    return RefuseEntry(control, context, ReasonEscapingLink, argument);
  const platform::PlaceResult made = context.folder.CreateLink(placement.relative, target);
  if (made == platform::PlaceResult::ThroughLink)
    return RefuseEntry(control, context, ReasonThroughLink, argument);
  if (made != platform::PlaceResult::Ok)
    RaiseOutputFileError(control, context.folder.ErrorNumber());

  control.m_overallDone += done;
  if (control.HasEventHandlers()) {
    int32_t cancel = 0;
    control.FireStatus(argument, 100, cancel);
    control.FireOverallStatus(argument,
                              ProgressPercent(static_cast<uint64_t>(control.m_overallDone),
                                              static_cast<uint64_t>(control.m_overallTotal)),
                              cancel);
  }
  return 0;
}

}  // namespace kolvane
