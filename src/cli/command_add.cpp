// kolvane create and kolvane add. The command line finds the files of each PATH itself (with
// the control's own walk), so that it can leave files out (-x, -u, -f), add entries for
// empty folders, and go on after a file that cannot be added; each file is then added
// through the control, replacing an entry of the same name, and all of them go into an
// existing archive in one rewrite.
#include <cstdio>
#include <map>
#include <thread>

#include "archive/archive_types.h"
#include "cli/archive_access.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/entry_catalog.h"
#include "cli/interrupt.h"
#include "kolvane/date_conversion.h"
#include "kolvane/host_access.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"
#include "platform/terminal.h"

namespace kolvane::cli {

namespace {

// Sets the properties that create and add share. false when the password is unavailable.
bool ApplyAddOptions(const CommandLine& line, CKolvaneCtrl& control) {
  if (line.level) control.SetCompressionLevel(*line.level);
  if (line.method) control.SetCompressionMethod(static_cast<int32_t>(*line.method));
  if (line.encryption) control.SetEncryptionMethod(*line.encryption);
  const unsigned cores = std::thread::hardware_concurrency();
  control.SetThreads(line.threads ? *line.threads : cores > 0 ? static_cast<int32_t>(cores) : 1);
  control.SetPreservePaths(!line.noPaths);
  control.SetProcessSubfolders(!line.noRecurse);
  control.SetStoreLinks(line.storeLinks);
  control.SetGrowInPlace(line.grow);
  if (!line.baseFolder.empty()) control.SetBasePath(TextOf(AbsolutePath(line.baseFolder)));
  AddHostRules rules;
  rules.replaceSameName = true;
  rules.storeWhenLarger = true;
  HostAccess(control).SetAddRules(rules);
  return ApplyPassword(line, control, /*confirm=*/true);
}

// A relative PATH without its leading "./" steps, so that names are stored as other tools
// store them ("docs/a.txt", not "./docs/a.txt"); "." itself (now empty) is the folder.
std::string WithoutCurrentFolderSteps(std::string path) {
  while (path.size() >= 2 && path[0] == '.' && path[1] == '/') {
    size_t next = path.find_first_not_of('/', 1);
    path.erase(0, next == std::string::npos ? path.size() : next);
  }
  return path == "." ? std::string() : path;
}

// Why the file at `path` could not be added.
std::string FileProblem(const std::string& path) {
  platform::FoundFile info;
  if (!platform::GetFileInfo(path, &info))
    return platform::PathExists(path) ? "not a file, folder or link (a FIFO, socket or device)"
                                      : "no such file";
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) {
    return platform::LastErrorWasDenied() ? "permission denied" : "cannot be read";
  }
  std::fclose(stream);
  return "cannot be read";
}

// One run of create or add: what is in the archive already and what this run has added.
class AddRun {
 public:
  AddRun(CommandContext& context, const std::vector<CatalogEntry>& existing)
      : m_context(context), m_selection(context.line, context.line.includes) {
    for (const CatalogEntry& entry : existing)
      m_existing[entry.storedName] = {entry.date, entry.exactDate};
  }

  // Adds every file of every PATH; the exit status. Each folder is walked once, before
  // anything is added: its list gives the progress bar its total, the threads the files to
  // deflate ahead, and the add its files and empty folders in the walk's order.
  int AddAll() {
    const CommandLine& line = m_context.line;
    std::vector<FoundPath> paths;
    for (size_t i = 1; i < line.operands.size() && !InterruptRequested(); ++i)
      paths.push_back(Find(line.operands[i]));
    if (m_context.events.ShowsProgress()) m_context.events.BeginWork(PlannedBytes(paths));
    for (size_t i = 0; i < paths.size() && !InterruptRequested(); ++i) AddPath(paths[i]);
    m_context.events.ClearProgress();
    return m_failures ? ExitFailure : ExitSuccess;
  }
  // Whether writing the archive itself failed (not a file that could not be read).
  bool ArchiveFailed() const { return m_archiveFailed; }
  // How many files and folders went in.
  int EntriesAdded() const { return m_entriesAdded; }

 private:
  // A file or an empty folder that a walk found.
  struct Found {
    std::string path;
    WalkedFile info;       // a file's size and time
    bool emptyFolder = false;
  };
  // A PATH as resolved, and for a folder what its walk found.
  struct FoundPath {
    std::string operand;
    PathToAdd resolved;
    std::vector<Found> found;
  };

  void Fail(const std::string& what, const std::string& cause) {
    m_context.events.ClearProgress();
    PrintEntryError(what, cause);
    ++m_failures;
  }

  // Each PATH is a name as the shell gave it: the control's list and pattern syntax (';',
  // '*', '?') is not applied, so that "x; y.txt" and "what?.txt" name one file each.
  FoundPath Find(const std::string& operand) {
    const CommandLine& line = m_context.line;
    FoundPath found{operand, {}, {}};
    if (operand.empty()) return found;
    const std::string base = FromText(m_context.control.GetBasePath());
    found.resolved = HostAccess::ResolveAddPath(WithoutCurrentFolderSteps(operand), base);
    if (!found.resolved.isWalk) return found;
    HostAccess::FolderVisitor emptyFolder = [&found](const std::string& folder) {
      found.found.push_back({folder, {}, true});
      return InterruptRequested() ? 1 : 0;
    };
    HostAccess::WalkAddPath(
        found.resolved, !line.noRecurse, line.storeLinks,
        [&found](const std::string& file, const WalkedFile& info) {
          found.found.push_back({file, info, false});
          return InterruptRequested() ? 1 : 0;
        },
        line.noFolderEntries || line.noPaths ? nullptr : &emptyFolder);
    return found;
  }

  void AddPath(const FoundPath& path) {
    CKolvaneCtrl& control = m_context.control;
    if (path.operand.empty()) return Fail(path.operand, "no such file");
    const PathToAdd& resolved = path.resolved;
    if (!resolved.isWalk) {
      if (!platform::PathExists(resolved.path)) return Fail(path.operand, "no such file");
      platform::FoundFile info;
      platform::GetFileInfo(resolved.path, &info);
      AddFile(resolved.path, resolved.basePrefixLength,
              WalkedFile{info.size, CalendarTimeToDate(info.lastWrite)});
      return;
    }
    // With several threads the files of the walk are deflated ahead while they are added.
    std::vector<PlannedAdd> planned;
    if (control.GetThreads() > 1)
      for (const Found& found : path.found)
        if (!found.emptyFolder) planned.push_back({found.path, found.info.size});
    HostAccess host(control);
    HostAccess::CompressAhead ahead(host, std::move(planned));
    for (const Found& found : path.found) {
      if (found.emptyFolder) AddFolderEntry(found.path, resolved.basePrefixLength);
      else AddFile(found.path, resolved.basePrefixLength, found.info);
      if (InterruptRequested()) break;
    }
  }

  // The bytes of the files that the PATHs name and the rules take, for the progress bar.
  uint64_t PlannedBytes(const std::vector<FoundPath>& paths) const {
    const CommandLine& line = m_context.line;
    uint64_t total = 0;
    const auto count = [&](const std::string& file, const WalkedFile& info,
                           size_t basePrefixLength) {
      const std::string name = HostAccess::EntryNameForFile(file, basePrefixLength, !line.noPaths);
      if (TakenByRules(name, info.lastWrite)) total += info.size;
    };
    for (const FoundPath& path : paths) {
      if (path.operand.empty()) continue;
      if (!path.resolved.isWalk) {
        platform::FoundFile info;
        if (platform::GetFileInfo(path.resolved.path, &info))
          count(path.resolved.path, WalkedFile{info.size, CalendarTimeToDate(info.lastWrite)},
                path.resolved.basePrefixLength);
        continue;
      }
      for (const Found& found : path.found)
        if (!found.emptyFolder) count(found.path, found.info, path.resolved.basePrefixLength);
    }
    return total;
  }

  // Whether the file or folder that becomes entry `name`, last written at `date`, is added.
  bool Wanted(const std::string& name, Date date) {
    return !m_added.count(name) && TakenByRules(name, date);
  }

  // The same by -i, -x, -u and -f alone.
  bool TakenByRules(const std::string& name, Date date) const {
    if (!m_selection.Selects(name)) return false;
    const CommandLine& line = m_context.line;
    if (!line.update && !line.freshen) return true;
    auto existing = m_existing.find(name);
    if (existing == m_existing.end()) return line.update;
    // DOS times count in steps of two seconds: newer means newer by at least one step. An
    // exact time counts in seconds, as the file's time does.
    const double newer = (date - existing->second.date) * 86400.0;
    return existing->second.exact ? newer >= 0.5 : newer >= 2.0;
  }

  // Whether another file than the one at `path` went in as entry `name` in this run: the
  // same file named twice (by two PATHs) goes in once, but a second file that would take
  // the name (files of one name in two folders, with -j) is refused, not silently lost.
  bool NameTakenByAnotherFile(const std::string& name, const std::string& path) {
    auto added = m_added.find(name);
    if (added == m_added.end()) return false;
    platform::FolderIdentity first, second;
    if (added->second == path || (platform::GetFileIdentity(added->second, &first) &&
                                  platform::GetFileIdentity(path, &second) && first == second))
      return false;
    Fail(path, "another file went in as " + name + " already (" + added->second + ")");
    return true;
  }

  // Whether the file at `path` is the archive this run writes or replaces, or one of the
  // files its rewrite keeps beside it (lock, journal, temporary files): never added, as zip
  // and bsdtar never add their own archive. The archive itself is reported.
  bool IsOwnArchive(const std::string& path) {
    const std::string& archive = m_context.line.operands[0];
    if (archive == "-") return false;
    platform::FolderIdentity file, own;
    if (platform::GetFileIdentity(path, &file) && platform::GetFileIdentity(archive, &own) &&
        file == own) {
      m_context.events.ClearProgress();
      std::fprintf(stderr, "kolvane: %s: skipped, it is the archive itself\n",
                   Printable(path).c_str());
      return true;
    }
    return platform::IsArchiveOrItsRewriteFile(path, archive);
  }

  void AddFile(const std::string& path, size_t basePrefixLength, const WalkedFile& info) {
    CKolvaneCtrl& control = m_context.control;
    if (IsOwnArchive(path)) return;
    std::string name =
        HostAccess::EntryNameForFile(path, basePrefixLength, !m_context.line.noPaths);
    if (NameTakenByAnotherFile(name, path)) return;
    if (!Wanted(name, info.lastWrite)) return;
    m_added.emplace(name, path);
    m_context.events.BeginItem(info.size);
    try {
      int32_t result =
          HostAccess(control).AddOneFile(path, basePrefixLength, m_context.line.entryComment);
      m_context.events.EndItem();
      if (result != 0) Fail(path, FileProblem(path));
      else ++m_entriesAdded;
    } catch (const AutomationError& error) {
      m_archiveFailed = true;
      Fail(path, DescriptionWithCause(error) + " (" + std::to_string(error.number()) + ")");
    }
  }

  void AddFolderEntry(const std::string& folder, size_t basePrefixLength) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    platform::FoundFile info;
    if (!platform::GetFileInfo(path, &info)) return;
    std::string name = HostAccess::EntryNameForFile(path, basePrefixLength, true);
    if (name.empty()) return;  // the base folder itself
    name += '/';
    if (!Wanted(name, CalendarTimeToDate(info.lastWrite))) return;
    m_added.emplace(name, path);
    if (!m_context.line.quiet) std::fprintf(stderr, "  adding: %s\n", Printable(name).c_str());
    try {
      if (!HostAccess(m_context.control)
               .AddFolderEntry(name, path, m_context.line.entryComment))
        return;
      ++m_entriesAdded;
    } catch (const AutomationError& error) {
      m_archiveFailed = true;
      Fail(name, DescriptionWithCause(error) + " (" + std::to_string(error.number()) + ")");
    }
  }

  CommandContext& m_context;
  EntrySelection m_selection;
  struct EntryDate {
    Date date;
    bool exact;
  };
  std::map<std::string, EntryDate> m_existing;  // stored name -> date
  std::map<std::string, std::string> m_added;  // entry name -> the path it was added from
  int m_failures = 0;
  int m_entriesAdded = 0;
  bool m_archiveFailed = false;
};

// Creates the archive at `path` and adds the PATHs; the exit status. `created` tells whether
// the archive was created and written without a failure of its own; `added` (may be null)
// gets how many entries went in.
int CreateAndAdd(CommandContext& context, const std::string& path, const std::string& shownName,
                 bool* created, int* added = nullptr) {
  CKolvaneCtrl& control = context.control;
  *created = false;
  try {
    control.CreateZip(TextOf(path), TextOf(context.line.archiveComment.value_or("")));
  } catch (const AutomationError& error) {
    ReportOpenFailure(shownName, path, DescriptionWithCause(error), error.number());
    return ExitFailure;
  }
  AddRun run(context, {});
  int status = run.AddAll();
  control.Close();
  *created = !run.ArchiveFailed();
  if (added != nullptr) *added = run.EntriesAdded();
  return status;
}

// A new archive at `archive`: written beside it, it takes the place of the old one (if any)
// only when it is finished, holds an entry and reads back, so that a failure, Ctrl-C or
// nothing to add leaves the old one (or no file).
int CreateStaged(CommandContext& context, const std::string& archive) {
  const bool replacing = platform::PathExists(archive);
  const std::string untouched = archive + (replacing ? " was left as it was" : " was not created");
  StagedArchive staged(archive);
  if (!staged.IsOpen()) {
    // The lock's notices have told why, when it was the lock.
    PrintError("Couldn't create " + archive, platform::LastErrorNumber());
    return ExitFailure;
  }
  bool created = false;
  int added = 0;
  int status = CreateAndAdd(context, staged.TempPath(), archive, &created, &added);
  if (!created) {
    if (replacing) PrintError(untouched, 1);
    return ExitFailure;
  }
  if (InterruptRequested()) {
    PrintError("Interrupted; " + untouched, 1);
    return ExitFailure;
  }
  if (added == 0) {
    PrintError("Nothing to do: no file was added; " + untouched, 1);
    return ExitFailure;
  }
  // Close reports no failure: the finished archive must read back before it takes the place.
  context.control.OpenZip(TextOf(staged.TempPath()));
  context.control.Close();
  if (!staged.Commit()) {
    PrintError("Couldn't create " + archive, platform::LastErrorNumber());
    return ExitFailure;
  }
  return status;
}

}  // namespace

int RunCreate(CommandContext& context) {
  const CommandLine& line = context.line;
  if (!ApplyAddOptions(line, context.control)) return ExitFailure;
  if (line.operands[0] != "-") return CreateStaged(context, line.operands[0]);
  if (platform::OutputIsTerminal()) {
    PrintError("an archive is not written to a terminal; redirect standard output", 2);
    return ExitUsage;
  }
  if (!line.askPassword && line.passwordFile.empty()) {
    // Straight to standard output: a pipe gets each entry with a data descriptor, as the
    // writer cannot seek back in it. (Linux: the process's own standard output by name.)
    bool created = false;
    int status = CreateAndAdd(context, "/dev/stdout", "(standard output)", &created);
    if (InterruptRequested()) {
      PrintError("Interrupted; the archive written so far is incomplete", 1);
      return ExitFailure;
    }
    return created ? status : ExitFailure;
  }

  // Encrypted entries are made through a temporary archive: the archive is made in a scratch
  // file in a folder of the user's own (where its rewrites put their files too), then copied.
  platform::ScratchFile temp = platform::CreateScratchFile(TemporaryFolder(), false);
  if (!temp.stream) {
    PrintError("Couldn't create a temporary file", platform::LastErrorNumber());
    return ExitFailure;
  }
  std::fclose(temp.stream);
  temp.stream = nullptr;
  bool created = false;
  int status = CreateAndAdd(context, temp.path, "(standard output)", &created);
  if (InterruptRequested()) {
    PrintError("Interrupted; nothing was written", 1);
    status = ExitFailure;
  } else if (created && !CopyFileToStream(temp.path, stdout)) {
    PrintError("Write error", 57);
    status = ExitFailure;
  }
  platform::DiscardScratch(temp);
  return status;
}

int RunAdd(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyAddOptions(line, control)) return ExitFailure;
  const std::string& archive = line.operands[0];
  if (archive == "-") {
    PrintError("add needs an archive file; standard input cannot be rewritten", 2);
    return ExitUsage;
  }
  // An archive that does not exist yet is made, as zip does.
  if (!platform::PathExists(archive)) return CreateStaged(context, archive);
  RecoverBeforeRewrite(archive);
  ReadArchive opened(archive);
  // The old entries' dates are needed only to compare with the files' (-u, -f): without them
  // no entry is read here, and the rewrite finds an entry that a file replaces itself.
  if (!opened.Open(control, /*wholeCatalog=*/line.update || line.freshen)) return ExitFailure;
  int status = ExitSuccess;
  {
    // Every file of the run goes into the archive in one rewrite (or one append with -g).
    HostAccess host(control);
    HostAccess::AddBatch batch(host);
    status = AddRun(context, opened.Entries()).AddAll();
    try {
      // The session is needed again only to take out an entry that an interrupt cut short.
      batch.Finish(/*reopen=*/InterruptRequested());
    } catch (const AutomationError& error) {
      context.events.ClearProgress();
      PrintError("Couldn't add the files to " + archive + ": " + DescriptionWithCause(error),
                 error.number());
      control.Close();
      return ExitFailure;
    }
  }
  if (InterruptRequested()) {
    // An entry whose data the interrupt cut short is taken out again.
    const std::string& partial = context.events.CutShortFile();
    if (!partial.empty()) control.RemoveFile(TextOf(partial));
    control.Close();
    PrintError("Interrupted; entries added before the interrupt are kept", 1);
    return ExitFailure;
  }
  control.Close();
  return status;
}

}  // namespace kolvane::cli
