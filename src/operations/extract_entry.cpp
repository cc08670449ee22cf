// ExtractFile's single entry: the destination is formed from BasePath and the stored name
// made safe, offered to the host in UnzipPreprocessFile, and the entry's data is written to a
// new file there with Status and OverallStatus after every block; the file then gets the
// entry's time and attributes as the host left them (its Unix permissions and exact UTC time
// where the archive holds them and the host left them alone).
//
// Below BasePath the path is opened one folder at a time without following any link (see
// platform/extraction_folder.h), and the data goes to a temporary name that takes the final
// name only when the file is complete: a file that could not be written is never left there.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "archive/entry_timestamps.h"
#include "archive/read/archive_reader.h"
#include "archive/safe_entry_path.h"
#include "control/control_errors.h"
#include "control/event_hub.h"
#include "kolvane/date_conversion.h"
#include "operations/decode_ahead.h"
#include "operations/entry_attributes.h"
#include "operations/add_operations.h"
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"
#include "operations/file_writers.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/unsafe_names.h"

namespace kolvane {

namespace {

struct PathRoot {
  std::string root;  // empty for a path relative to the current folder
  std::string rest;  // the path after its root
};

// Backslashes become slashes. Linux form: a path that begins with '/' has the root "/" and
// the rest after that slash; any other path has no root and is all rest. (Drive letters and
// "//server/share" have no meaning here: such paths are relative or begin at "/".)
PathRoot SplitPathRoot(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (!slashed.empty() && slashed.front() == '/') return {"/", slashed.substr(1)};
  return {"", slashed};
}

// Makes the root followed by the rest up to each of its slashes, then the whole path;
// failures are ignored, so folders that exist already are passed over. A rest that begins
// with a slash (a doubled separator after the root) gets only the final folder.
void CreatePathFolders(const std::string& path) {
  const PathRoot parts = SplitPathRoot(path);
  if (parts.rest.empty() || parts.rest.front() != '/') {
    for (size_t slash = parts.rest.find('/'); slash != std::string::npos;
         slash = parts.rest.find('/', slash + 1)) {
      if (slash > 0) platform::MakeFolder(parts.root + parts.rest.substr(0, slash));
    }
  }
  platform::MakeFolder(parts.root + parts.rest);
}

// The time a file or folder gets: the archive's exact UTC time while the host has left the
// entry's date as offered, otherwise the date as local time. None for a date that cannot be
// broken down.
void ChooseTime(bool hasExact, const ExactTime& exact, Date offered, Date date,
                platform::PlacedSettings* settings) {
  if (hasExact && date == offered) {
    settings->hasTime = true;
    settings->time.exact = true;
    settings->time.utcSeconds = exact.seconds;
    settings->time.nanoseconds = exact.nanoseconds;
    return;
  }
  settings->hasTime = DateToCalendarTime(date, &settings->time.local);
}

// The permissions of a Unix-made entry while the host has left its attributes as offered;
// otherwise the attribute word's rule.
void ChoosePermissions(uint32_t unixMode, int32_t offered, int32_t attributes,
                       platform::PlacedSettings* settings) {
  if (unixMode != 0 && attributes == offered) {
    settings->hasPermissions = true;
    settings->permissions = unixMode & UnixPermissionBits;
    return;
  }
  settings->hasAttributes = true;
  settings->attributes = static_cast<uint32_t>(attributes);
}

std::string FolderPart(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

int32_t ExtractOperations::RefuseEntry(ExtractionContext& context, const char* reason,
                                       const std::string& name) {
  std::string text = "Couldn't open output file!(";
  text.append(reason).append(": ").append(name).append(")");
  if (!context.inWalk) RaiseError(ErrorOutputFile, text.c_str());
  if (context.refusal.empty()) context.refusal = std::move(text);
  return 0;
}

void ExtractOperations::OpenPlacement(const Operation& op, ExtractionContext& context,
                                      const std::string& root, bool dataOpen) {
  // The destination folder itself is the host's choice: it is made by its path, as before,
  // and opened following any link in it.
  if (context.folder.Open(root)) return;
  if (!root.empty()) CreatePathFolders(root);
  if (context.folder.Open(root)) return;
  if (dataOpen) CloseCurrentEntry(op.session.Reader());
  RaiseOutputFileError(context.folder.ErrorNumber());
}

std::string ExtractOperations::OutputFileErrorText(int error) {
  char description[320];
  std::snprintf(description, sizeof description, TextOutputFileFormat, static_cast<long>(error),
                platform::ErrorText(error).c_str());
  return description;
}

void ExtractOperations::RaiseOutputFileError(int error) {
  RaiseError(ErrorOutputFile, OutputFileErrorText(error).c_str());
}

int32_t ExtractOperations::ExtractEntry(const Operation& op, const std::string& argument,
                                        ExtractionContext& context) {
  std::string password = op.settings.password;
  platform::WipeOnExit wipePassword(password);
  const std::string relative = EntryDestinationPath(argument, op.settings.preservePaths);
  const std::string destination = op.settings.basePath + relative;
  context.lastFile.reset();
  // What stands where this entry goes is looked at below (and by the host): the files the
  // workers may still be making there are made first.
  if (context.files != nullptr && context.files->Pending(relative)) context.files->WaitAll();
  FoundEntry entry = FindEntry(op, argument);
  // A single entry's call has not set the total: it is this entry's size.
  if (!op.progress.HasTotal()) op.progress.Start(entry.info.uncompressedSize);
  ExactTime exactTime;
  const bool hasExactTime = CurrentExactTime(op, entry.info, &context.extra, &exactTime);
  const uint32_t unixMode = EntryUnixMode(entry.info);
  const Date offeredDate = CalendarTimeToDate(DosDateToFileTime(entry.info.dosDateTime));

  // A name this system would make as another file (a device, a stream, a name cut short) is
  // refused, and a walk goes on past it.
  const char* unsafe = platform::UnsafeNameReason(relative);
  if (IsFolderEntry(entry)) {
    if (unsafe != nullptr) return RefuseEntry(context, unsafe, argument);
    OpenPlacement(op, context, op.settings.basePath, false);
    const platform::PlaceResult made = context.folder.MakeFolders(relative);
    if (made == platform::PlaceResult::ThroughLink)
      return RefuseEntry(context, ReasonThroughLink, argument);
    // A folder that could not be made fails its entry, as a file would: nothing later is
    // written in it.
    if (made == platform::PlaceResult::Failed) {
      if (context.folder.FileWasInTheWay())
        return RefuseEntry(context, ReasonFileInTheWay, argument);
      RaiseOutputFileError(context.folder.ErrorNumber());
    }
    // Where the attribute word comes from, read-only does not keep files out of a folder;
    // here it would stop every later entry inside it, so folders keep their write permission.
    platform::PlacedSettings settings;
    const uint32_t dropped = platform::AttributeFolder | platform::AttributeReadOnly;
    const int32_t word = static_cast<int32_t>(entry.info.externalAttributes & ~dropped);
    ChoosePermissions(unixMode, word, word, &settings);
    ChooseTime(hasExactTime, exactTime, offeredDate, offeredDate, &settings);
    if (!relative.empty()) context.folder.FinishFolderLater(relative, settings);
    return 0;
  }

  std::string target = destination;
  Date date = offeredDate;
  const int32_t offeredAttributes = OfferedAttributes(entry.info);
  int32_t attributes = offeredAttributes;
  int32_t cancel = 0;
  op.events.FireUnzipPreprocessFile(target, date, attributes, cancel);
  if (cancel != 0) return 0;

  // The entry's own path is walked below BasePath. A path the host chose instead is the
  // host's choice: its folders are made by their path and the file is written there as it
  // stands (a device such as /dev/null included).
  EntryPlacement placement;
  if (target == destination) {
    if (unsafe != nullptr) return RefuseEntry(context, unsafe, argument);
    placement.root = op.settings.basePath;
    placement.relative = relative;
    OpenPlacement(op, context, placement.root, false);
    if (context.folder.MakeFolders(FolderPart(relative)) == platform::PlaceResult::ThroughLink)
      return RefuseEntry(context, ReasonThroughLink, argument);
  } else {
    if (context.files != nullptr) context.files->WaitAll();  // the host's path may be one
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platform::IsFolder(target.substr(0, slash)))
      CreatePathFolders(target.substr(0, slash));
    placement.hostPath = target;
    placement.root = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    placement.relative = slash == std::string::npos ? target : target.substr(slash + 1);
  }
  placement.isLink = IsLinkMode(unixMode) && attributes == offeredAttributes;
  ChoosePermissions(unixMode, offeredAttributes, attributes, &placement.settings);
  ChooseTime(hasExactTime, exactTime, offeredDate, date, &placement.settings);

  // A handler may have moved the session off the entry: it is looked up again (the current
  // entry first, so this costs one record read). Without it the file is still created, and
  // the entry's reading reports ParameterError.
  bool dataOpen = false;
  std::shared_ptr<const DecodedEntry> decoded;
  if (!op.events.HasHandlers() || TryFindEntry(op, argument, &entry)) {
    // An entry decoded ahead needs nothing opened: it opened as it would here.
    if (context.ahead != nullptr && !placement.isLink) {
      ArchiveReader* reader = op.session.Reader();
      decoded = context.ahead->Take(reader, static_cast<int32_t>(reader->currentIndex));
    }
    dataOpen = decoded != nullptr || OpenEntryData(op, password) == Ok;
    // Data that cannot be opened at all (a method this reader does not decode, a local
    // header that does not match) makes no file: one that exists keeps its content. The
    // result is what reading it would report.
    if (!dataOpen) return ResultNumber(ParameterError);
  }
  if (placement.isLink) return WriteEntryLink(op, context, argument, placement, dataOpen, entry);
  return WriteEntryFile(op, context, argument, placement, dataOpen, entry, decoded);
}

int32_t ExtractOperations::WriteEntryFile(const Operation& op, ExtractionContext& context,
                                          const std::string& argument,
                                          const EntryPlacement& placement, bool dataOpen,
                                          const FoundEntry& entry,
                                          const std::shared_ptr<const DecodedEntry>& decoded) {
  // A decoded entry's file below the destination is made by the workers, when they do that.
  if (decoded != nullptr && context.files != nullptr && placement.hostPath.empty()) {
    platform::DetachedFile file;
    const platform::PlaceResult prepared =
        context.folder.PrepareDetached(placement.relative, placement.settings, &file);
    if (prepared == platform::PlaceResult::ThroughLink)
      return RefuseEntry(context, ReasonThroughLink, argument);
    // Any other failure is NewFile's below, which tells it as it always did.
    if (prepared == platform::PlaceResult::Ok)
      return WriteDetachedFile(op, context, argument, placement, entry, decoded,
                               std::move(file));
  }
  platform::PlacedFile output;
  const platform::PlaceResult created =
      placement.hostPath.empty() ? context.folder.NewFile(placement.relative, &output)
                                 : context.folder.OpenHostFile(placement.hostPath, &output);
  if (created != platform::PlaceResult::Ok) {
    if (dataOpen) CloseCurrentEntry(op.session.Reader());
    if (created == platform::PlaceResult::ThroughLink)
      return RefuseEntry(context, ReasonThroughLink, argument);
    RaiseOutputFileError(context.folder.ErrorNumber());
  }

  if (!context.chunk && decoded == nullptr) context.chunk.reset(new char[EntryBlocks::ChunkSize]);
  std::optional<EntryBlocks> blocks;
  if (decoded != nullptr)
    blocks.emplace(op.session.Reader(), op.events.HasHandlers(), *decoded);
  else
    blocks.emplace(dataOpen ? op.session.Reader() : nullptr, op.events.HasHandlers(),
                   context.chunk.get());
  int32_t cancel = 0;
  bool writeFailed = false;
  int writeError = 0;  // the system's error number of the write or finishing step that failed
  const EntryBlocks::Outcome read =
      blocks->Deliver(op.session.Reader(), [&](const char* block, uint32_t length, uint64_t before) {
        if (!output.Write(block, length)) {
          writeFailed = true;
          writeError = platform::LastErrorNumber();
          return false;
        }
        op.progress.Add(length);
        if (!op.events.HasHandlers()) return true;
        op.events.FireProgress(
            argument, ProgressPercent(before + length, entry.info.uncompressedSize), cancel);
        return cancel == 0;
      });

  // A file whose data could not all be written is removed, never left looking complete.
  // Data the archive could not give (a damaged entry) and a stop by the host keep what came.
  bool finished = false;
  if (writeFailed)
    output.Discard();
  else if (!(finished = output.Finish(placement.settings)))
    writeError = platform::LastErrorNumber();

  // A failed write raises below whatever the reading gave.
  const int32_t result =
      FinishEntryData(op, read.lastRead, cancel != 0, read.delivered, entry.info);
  if (!finished) RaiseError(ErrorDeviceIo, TextWriteError, writeError);
  return result;
}

int32_t ExtractOperations::WriteDetachedFile(const Operation& op, ExtractionContext& context,
                                             const std::string& argument,
                                             const EntryPlacement& placement,
                                             const FoundEntry& entry,
                                             const std::shared_ptr<const DecodedEntry>& decoded,
                                             platform::DetachedFile file) {
  // The events of the blocks as WriteEntryFile fires them; the file gets what they handed on
  // (all of it, or what came before the host stopped it).
  EntryBlocks blocks(op.session.Reader(), op.events.HasHandlers(), *decoded);
  int32_t cancel = 0;
  const EntryBlocks::Outcome read =
      blocks.Deliver(op.session.Reader(), [&](const char*, uint32_t length, uint64_t before) {
        op.progress.Add(length);
        if (!op.events.HasHandlers()) return true;
        op.events.FireProgress(
            argument, ProgressPercent(before + length, entry.info.uncompressedSize), cancel);
        return cancel == 0;
      });
  context.lastFile = context.files->Write(std::move(file), decoded,
                                          static_cast<size_t>(read.delivered), placement.relative);
  return FinishEntryData(op, read.lastRead, cancel != 0, read.delivered, entry.info);
}

std::unique_ptr<FileWriters> ExtractOperations::PlanFileWriters(const Operation& op) {
  std::shared_ptr<codec::WorkerPool> workers = AddOperations::Workers(op);
  if (!workers || workers->Threads() == 0) return nullptr;
  try {
    return std::make_unique<FileWriters>(std::move(workers));
  } catch (const std::exception&) {
    return nullptr;  // no memory for them: the calling thread makes the files
  }
}

bool ExtractOperations::FileWriteError(const std::shared_ptr<FileJob>& job, int32_t* number,
                                       std::string* description, int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  if (!job) return false;
  job->done.Wait();
  if (job->error == 0) return false;
  // As WriteEntryFile raises them: a file that could not be created, or its data not written.
  if (!job->created) {
    *number = static_cast<int32_t>(ErrorOutputFile & 0xffff);
    *description = OutputFileErrorText(job->error);
  } else {
    *number = static_cast<int32_t>(ErrorDeviceIo & 0xffff);
    *description = TextWriteError;
    if (systemError != nullptr) *systemError = job->error;
  }
  return true;
}

}  // namespace kolvane
