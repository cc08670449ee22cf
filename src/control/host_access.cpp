// The host interface (kolvane/host_access.h) over the control's operations: each call hands
// the control's session, progress, events and settings to the operation that does it, and
// turns the operations' own types into the interface's plain values.
#include "kolvane/host_access.h"

#include <utility>

#include "archive/entry_timestamps.h"
#include "archive/write/archive_replacement.h"
#include "archive/write/rollback_journal.h"
#include "kolvane/date_conversion.h"
#include "operations/add_operations.h"
#include "operations/add_rules.h"
#include "operations/decode_ahead.h"
#include "operations/extract_operations.h"
#include "operations/file_writers.h"
#include "operations/operation.h"
#include "operations/remove_operations.h"
#include "operations/test_ahead.h"
#include "platform/file_system.h"

namespace kolvane {

namespace {

// Copies index and size one for one in the host's order, with nothing sorted or merged: reads of
// entries 7 and 2 stay in that order, and an index listed twice stays twice.
std::vector<PlannedEntry> PlannedEntries(const std::vector<PlannedRead>& reads) {
  std::vector<PlannedEntry> entries;
  entries.reserve(reads.size());
  for (const PlannedRead& read : reads) entries.push_back({read.index, read.size});
  return entries;
}

// The decoding ahead of a host's walk; none with one thread or nothing planned.
std::unique_ptr<DecodeAhead> PlanAhead(const Operation& op, const std::vector<PlannedRead>& reads,
                                       bool keepBytes) {
  // The null goes on as it is: EntryExtraction stores it in its context and makes no file writers,
  // and TestAt passes it to the operation.
  if (op.settings.threads <= 1 || reads.empty()) return nullptr;
  return ExtractOperations::PlanDecoding(op, PlannedEntries(reads), keepBytes);
}

}  // namespace

// Made by EntryRecordAt the first time an exact time is asked for, then kept with the HostAccess.
struct HostAccess::Scratch {
  std::vector<unsigned char> extra;  // keeps its capacity from entry to entry
};

HostAccess::HostAccess(CKolvaneCtrl& control) : control_(control) {}
// Defined here, where Scratch is complete, as the unique_ptr that holds it needs that to delete
// it. The other classes with a State do the same.
HostAccess::~HostAccess() = default;

// Asks the control for its context on each call, so that no call relies on an Operation left from
// an earlier one.
Operation HostAccess::Op() { return control_.Context(); }

// ---- The directory ----

bool HostAccess::EntryRecordAt(int32_t index, EntryRecord* record, bool withExactTime) {
  const Operation op = Op();
  FoundEntry found;
  // The header offset is written straight into the record. The other fields are filled after
  // success alone, so on false they keep what they held before.
  if (!ExtractOperations::EntryRecordAt(op, index, &found, &record->localHeaderOffset))
    return false;
  const EntryInfo& info = found.info;
  record->nameFromUnicodeField = found.nameFromBlock;
  record->versionMadeBy = info.versionMadeBy;
  record->versionNeeded = info.versionNeeded;
  record->flags = info.flags;
  record->method = info.compressionMethod;
  record->dosDateTime = info.dosDateTime;
  record->crc32 = info.crc;
  record->compressedSize = info.compressedSize;
  record->uncompressedSize = info.uncompressedSize;
  record->commentLength = info.commentLength;
  record->internalAttributes = info.internalAttributes;
  record->externalAttributes = info.externalAttributes;
  record->isFolder = IsFolderEntry(found);
  // Moved out only after IsFolderEntry, which takes `found` whole, name included. `info` refers to
  // another part of `found` and stays usable below.
  record->storedName = std::move(found.storedName);
  ExactTime exact;
  // Without withExactTime the scratch may still be null; the && below then stops before scratch_
  // is dereferenced.
  if (withExactTime && scratch_ == nullptr) scratch_ = std::make_unique<Scratch>();
  record->hasExactTime =
      withExactTime && ExtractOperations::CurrentExactTime(op, info, &scratch_->extra, &exact);
  // Zeros replace the time when there is none, so that a record reused from entry to entry doesn't
  // carry the previous entry's time.
  record->exactSeconds = record->hasExactTime ? exact.seconds : 0;
  record->exactNanoseconds = record->hasExactTime ? exact.nanoseconds : 0;
  return true;
}

std::string HostAccess::StoredNameAt(int32_t index) {
  return ExtractOperations::StoredNameAt(Op(), index);
}

std::vector<int32_t> HostAccess::EntriesNamed(const std::string& name, bool ignoreCase) {
  return ExtractOperations::EntriesNamed(Op(), name, ignoreCase);
}

std::string HostAccess::WholeArchiveComment() {
  return ExtractOperations::WholeArchiveComment(Op());
}

// ---- Reading ----

int32_t HostAccess::ReadEntryBytes(const std::string& name,
                                   const std::function<bool(const char*, size_t)>& sink) {
  return ExtractOperations::ReadEntryBytes(Op(), name, sink);
}

// ---- Adding ----

void HostAccess::SetAddRules(const AddHostRules& rules) {
  AddOperations::SetHostRules(Op(), rules);
}

PathToAdd HostAccess::ResolveAddPath(const std::string& path, const std::string& basePath) {
  ResolvedArgument resolved = ResolveLiteralPath(path, basePath, platform::IsFolder);
  return PathToAdd{std::move(resolved.path), resolved.basePrefixLength, resolved.isPattern,
                 std::move(resolved.folderPart), std::move(resolved.mask)};
}

std::string HostAccess::EntryNameForFile(const std::string& path, size_t basePrefixLength,
                                         bool preservePaths) {
  // The namespace must be named: without it the call would find this member, which takes the same
  // arguments, and recurse without end.
  return kolvane::EntryNameForFile(path, basePrefixLength, preservePaths);
}

int32_t HostAccess::WalkAddPath(const PathToAdd& path, bool subfolders, bool linksAsLinks,
                                const FileVisitor& visit, const FolderVisitor* emptyFolder) {
  // Adapts the host's visitor to the walk's own type of the same name, hence the qualifier. The
  // modification time becomes a Date, 0.0 if it is out of range, and the visitor's answer goes
  // back to the walk unchanged. `visit` is captured by reference, so the adapter must not outlive
  // this call.
  const kolvane::FileVisitor files = [&visit](const std::string& file,
                                              const platform::FoundFile& info) {
    return visit(file, WalkedFile{info.size, CalendarTimeToDate(info.lastWrite)});
  };
  const EmptyFolderVisitor folders = emptyFolder ? *emptyFolder : EmptyFolderVisitor();
  // The pointer depends on the argument, not on `folders`, which exists in both cases: a caller
  // without a folder visitor must reach the walk as null, not as a visitor with nothing in it.
  return WalkPattern(path.folderPart, path.mask, subfolders, files, linksAsLinks,
                     emptyFolder ? &folders : nullptr);
}

int32_t HostAccess::AddOneFile(const std::string& path, size_t basePrefixLength,
                               const std::string& comment) {
  return AddOperations::AddOneFile(Op(), path, basePrefixLength, comment);
}

bool HostAccess::AddFolderEntry(const std::string& name, const std::string& folderPath,
                                const std::string& comment) {
  platform::FoundFile info;
  // false tells only that the folder's details could not be read, and then nothing is added.
  if (!platform::GetFileInfo(folderPath, &info)) return false;
  AddOperations::AddFolderEntry(Op(), name, info, comment);
  return true;
}

int32_t HostAccess::AddBytes(const std::string& name, Date date, int32_t attributes,
                             const std::string& comment, const char* data, size_t size) {
  return AddOperations::AddBytes(Op(), name, date, attributes, comment, data, size);
}

// Holds the scope that registers a batch in the control's settings. If one is already registered,
// this scope has none of its own: its Finish does nothing, and the entries go on being gathered by
// the outer one.
struct HostAccess::AddBatch::State {
  explicit State(const Operation& op) : scope(op) {}
  AddOperations::BatchScope scope;
};

HostAccess::AddBatch::AddBatch(HostAccess& host) : state_(std::make_unique<State>(host.Op())) {}
// Entries not yet brought in are brought in here, but an error in doing so is swallowed. A host
// that must know of it calls Finish first.
HostAccess::AddBatch::~AddBatch() = default;
// Raises the failure of this rewrite, or one noted earlier when none could be raised, and clears
// that note so that it is reported once. With `reopen` false the session does not read the archive
// again. The batch stays registered until the scope goes.
void HostAccess::AddBatch::Finish(bool reopen) { state_->scope.Finish(reopen); }

struct HostAccess::CompressAhead::State {
  State(const Operation& op, std::vector<PlannedFile> files)
      : scope(op, std::move(files)) {}
  AddOperations::AheadScope scope;
};

HostAccess::CompressAhead::CompressAhead(HostAccess& host, std::vector<PlannedAdd> files) {
  std::vector<PlannedFile> planned;
  planned.reserve(files.size());
  // The paths are moved out of the by-value parameter, in order. The scope needs the converted
  // list, which is why state_ is set in the body and not in an initializer.
  for (PlannedAdd& file : files) planned.push_back({std::move(file.path), file.size});
  state_ = std::make_unique<State>(host.Op(), std::move(planned));
}
HostAccess::CompressAhead::~CompressAhead() = default;

// ---- Removing ----

int32_t HostAccess::RemoveEntries(const std::set<std::string>& names, int* systemError) {
  return RemoveOperations::RemoveEntries(Op(), names, systemError);
}

// ---- The archive file ----

bool HostAccess::RecoverInterruptedChange(const std::string& path) {
  // Works from the path alone, without the control's session or settings.
  return RecoverInterruptedGrow(path);
}

// ---- Extraction ----

struct EntryExtraction::State {
  // Holds plain pointers to the two objects below. Members are destroyed in reverse order, so
  // files go first, then ahead, then this; reordering them would change which is still alive while
  // another shuts down.
  ExtractionContext context;
  std::unique_ptr<DecodeAhead> ahead;  // goes before the context
  std::unique_ptr<FileWriters> files;  // goes first, waiting for the files
};

EntryExtraction::EntryExtraction(HostAccess& host, std::vector<PlannedRead> ahead,
                                 bool filesAhead)
    : host_(host), state_(std::make_unique<State>()) {
  state_->ahead = PlanAhead(host_.Op(), ahead, /*keepBytes=*/true);
  state_->context.ahead = state_->ahead.get();
  // Writers are planned only beside decoding ahead: with one thread, or an empty list, `ahead` is
  // null and filesAhead has no effect.
  if (state_->ahead && filesAhead) state_->files = ExtractOperations::PlanFileWriters(host_.Op());
  state_->context.files = state_->files.get();
}
EntryExtraction::~EntryExtraction() = default;

std::shared_ptr<FileJob> EntryExtraction::TakeFileJob() {
  // Leaves null behind, so a job is handed out once and a second call in a row returns null.
  return std::exchange(state_->context.lastFile, nullptr);
}

bool EntryExtraction::FileMade(const std::shared_ptr<FileJob>& job) {
  // No job counts as made, so the result of TakeFileJob can be passed without a check. A set flag
  // means finished, not succeeded; FileError tells that.
  return !job || job->done.IsSet();
}

bool EntryExtraction::FileError(const std::shared_ptr<FileJob>& job, int32_t* number,
                                std::string* description, int* systemError) {
  return ExtractOperations::FileWriteError(job, number, description, systemError);
}

void EntryExtraction::WaitForFiles() {
  if (state_->files) state_->files->WaitAll();
}

const std::string& EntryExtraction::Root() const { return state_->context.folder.Root(); }

bool EntryExtraction::MadeFolder(std::string_view relative) const {
  return state_->context.folder.MadeFolder(relative);
}

int32_t EntryExtraction::ExtractAt(int32_t index) {
  // The same context serves each call, which is how the folder, the decoding ahead and the queued
  // links carry over from one entry to the next.
  return ExtractOperations::ExtractEntryAt(host_.Op(), index, state_->context);
}

std::vector<LinkFailure> EntryExtraction::MakeQueuedLinks() {
  std::vector<LinkFailure> failures;
  for (LinkEntryFailure& failure : ExtractOperations::MakeQueuedLinks(host_.Op(), state_->context))
    failures.push_back({failure.index, std::move(failure.description)});
  return failures;
}

// Closes the folder alone; the decoding ahead and the file writers last until the object is
// destroyed.
void EntryExtraction::Close() { state_->context.folder.Close(); }

// ---- Testing ----

struct EntryTesting::State {
  // Each constructor sets at most one of these two. The other stays null and is passed on as null
  // by the method that uses it, TestAt for `ahead` and IntactAhead for `every`.
  std::unique_ptr<DecodeAhead> ahead;
  std::unique_ptr<TestAhead> every;
};

EntryTesting::EntryTesting(HostAccess& host, std::vector<PlannedRead> ahead)
    : host_(host), state_(std::make_unique<State>()) {
  // TestAt hands back a status number and no data, so the decoded bytes need not be kept, unlike
  // in EntryExtraction.
  state_->ahead = PlanAhead(host_.Op(), ahead, /*keepBytes=*/false);
}
EntryTesting::~EntryTesting() = default;

EntryTesting::EntryTesting(HostAccess& host, EveryEntry)
    : host_(host), state_(std::make_unique<State>()) {
  // With one thread nothing is planned, and IntactAhead passes null for each index.
  if (host_.control_.GetThreads() > 1) state_->every = ExtractOperations::PlanTest(host_.Op());
}

int32_t EntryTesting::TestAt(int32_t index) {
  return ExtractOperations::TestEntryAt(host_.Op(), index, state_->ahead.get());
}

bool EntryTesting::IntactAhead(int32_t index) {
  return ExtractOperations::TestedAhead(host_.Op(), state_->every.get(), index);
}

// ---- Staging a new archive ----

struct StagedArchive::State {
  // Opens the replacement at once. The order for a host is to construct, check IsOpen, write the
  // archive at TempPath, then call Commit and heed its result.
  explicit State(const std::string& path) : replacement(path) {}
  ArchiveReplacement replacement;
};

StagedArchive::StagedArchive(const std::string& path) : state_(std::make_unique<State>(path)) {
  // The new archive is written by its name (and the encrypting routes rewrite it there).
  if (state_->replacement.IsOpen()) state_->replacement.ReleaseStream();
}
StagedArchive::~StagedArchive() = default;
bool StagedArchive::IsOpen() const { return state_->replacement.IsOpen(); }
const std::string& StagedArchive::TempPath() const { return state_->replacement.TempPath(); }
bool StagedArchive::Commit() { return state_->replacement.Commit(); }

}  // namespace kolvane
