// ExtractFile's link entries (made on Unix with the link type in their mode): the data is the
// link's target. A target that is absolute or leads outside the destination is refused
// unless UnsafeLinks is set; the link replaces a file or link standing at its name.
//
// Below the destination a link is queued and made after every file, when the folder can judge
// it together with all the others (see platform/extraction_folder.h); one that looks outside
// already is refused at once.
#include <cstdio>

#include "archive/read/archive_reader.h"
#include "control/control_errors.h"
#include "control/event_hub.h"
#include "operations/progress.h"
#include "operations/extract_operations.h"
#include "operations/file_writers.h"
#include "operations/session.h"

namespace kolvane {

namespace {

// Longer targets than this are not links any system makes (PATH_MAX).
constexpr uint32_t LongestLinkTarget = 4096;
constexpr int ErrorNameTooLong = 36;  // ENAMETOOLONG
constexpr int ErrorInvalid = 22;      // EINVAL

}  // namespace

int32_t ExtractOperations::WriteEntryLink(const Operation& op, ExtractionContext& context,
                                          const std::string& argument,
                                          const EntryPlacement& placement, bool dataOpen,
                                          const FoundEntry& entry) {
  // The whole target is read first: a link is made complete or not at all.
  std::string target;
  int32_t read = ResultNumber(ParameterError);
  if (dataOpen) {
    char chunk[512];
    while ((read = ReadCurrentEntry(op.session.Reader(), chunk, sizeof chunk)) > 0) {
      if (target.size() + static_cast<size_t>(read) > LongestLinkTarget) break;
      target.append(chunk, static_cast<size_t>(read));
    }
  }
  const uint32_t done = static_cast<uint32_t>(target.size());
  const bool tooLong = read > 0;
  const int32_t result = FinishEntryData(op, tooLong ? 0 : read, false, done, entry.info);
  if (tooLong) RaiseOutputFileError(ErrorNameTooLong);
  if (result != 0) return result;  // damaged data makes no link
  if (target.empty() || target.find('\0') != std::string::npos) RaiseOutputFileError(ErrorInvalid);

  // A link at a path the host chose outside the destination is judged and made at once in
  // that path's folder; inside it, it is queued with the others.
  std::string relative = placement.relative;
  const std::string& base = op.settings.basePath;
  const bool inside = placement.hostPath.empty() ||
                      (!base.empty() && placement.hostPath.size() > base.size() &&
                       placement.hostPath.compare(0, base.size(), base) == 0);
  if (!placement.hostPath.empty() && inside) relative = placement.hostPath.substr(base.size());
  platform::ExtractionFolder elsewhere;
  platform::ExtractionFolder& folder = inside ? context.folder : elsewhere;
  if (inside) {
    OpenPlacement(op, context, base, false);
  } else if (!elsewhere.Open(placement.root)) {
    RaiseOutputFileError(elsewhere.ErrorNumber());
  }
  if (!op.settings.unsafeLinks && !folder.LinkStaysInside(relative, target))
    return RefuseEntry(context, ReasonEscapingLink, argument);
  const platform::PlaceResult made =
      inside ? folder.QueueLink(relative, target, context.queuedLinks.size())
             : folder.CreateLink(relative, target);
  if (made == platform::PlaceResult::ThroughLink)
    return RefuseEntry(context, ReasonThroughLink, argument);
  if (made != platform::PlaceResult::Ok) RaiseOutputFileError(folder.ErrorNumber());
  if (inside) context.queuedLinks.push_back({context.entryIndex, argument});

  op.progress.Add(done);
  if (op.events.HasHandlers()) {
    int32_t cancel = 0;
    op.events.FireProgress(argument, 100, cancel);
  }
  return 0;
}

std::vector<LinkEntryFailure> ExtractOperations::MakeQueuedLinks(const Operation& op,
                                                                 ExtractionContext& context) {
  std::vector<LinkEntryFailure> failures;
  // Links are judged against every file made.
  if (context.files != nullptr) context.files->WaitAll();
  if (!context.folder.HasQueuedLinks()) return failures;
  for (const platform::LinkFailure& failure : context.folder.MakeLinks(!op.settings.unsafeLinks)) {
    const ExtractionContext::QueuedEntry& entry = context.queuedLinks[failure.tag];
    std::string text;
    if (failure.escapes || failure.result == platform::PlaceResult::ThroughLink) {
      text = "Couldn't open output file!(";
      text.append(failure.escapes ? ReasonEscapingLink : ReasonThroughLink)
          .append(": ")
          .append(entry.name)
          .append(")");
    } else {
      text = OutputFileErrorText(failure.error);
    }
    failures.push_back(LinkEntryFailure{entry.index, std::move(text)});
  }
  context.queuedLinks.clear();
  return failures;
}

}  // namespace kolvane
