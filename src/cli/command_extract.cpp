// kolvane extract, test and cat: the reading commands. Each selected entry is read on its
// own, so that a failure is reported with its cause and the rest are still read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "archive/safe_entry_path.h"
#include "cli/archive_access.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/entry_catalog.h"
#include "cli/entry_method.h"
#include "cli/entry_password.h"
#include "cli/interrupt.h"
#include "cli/json_text.h"
#include "cli/overwrite_question.h"
#include "kolvane/error_numbers.h"
#include "kolvane/host_access.h"
#include "kolvane/status_numbers.h"
#include "platform/platform.h"

namespace kolvane::cli {

namespace {

// How reading one entry ended.
struct EntryOutcome {
  const CatalogEntry* entry;
  const char* result;  // "ok", "failed", "skipped"
  std::string error;   // why it failed, empty otherwise
};

// The cause of a status that TestFile or ExtractFile returned for an entry.
std::string StatusCause(const CatalogEntry& entry, int32_t status) {
  std::string what;
  switch (status) {
    case StatusUnsupportedMethod:
      return UnsupportedMethodText(entry);
    case StatusCrcError:
      what = "CRC-32 differs or data cut short";
      break;
    case StatusBadArchive:
      what = "data cut short";
      break;
    case StatusAuthenticationFailed:
      what = "encrypted data changed while it was read (authentication code differs)";
      break;
    case StatusDamagedData:
      what = "compressed data invalid";
      break;
    case StatusDataCutShort:
      what = "compressed data cut short";
      break;
    case StatusOutOfMemory:  // decoders refuse data that asks for more than they may take
      what = "the data needs more memory than its decoder may take";
      break;
    case StatusParameterError:  // the entry's data did not open: its methods were checked before
      what = "local header unreadable or unlike the directory's record";
      break;
    case StatusIoError:
      what = "cannot be written";
      return what + " (" + std::to_string(status) + ")";
    default:
      what = "failed";
      break;
  }
  return "damaged at offset " + std::to_string(entry.localHeaderOffset) + ": " + what + " (" +
         std::to_string(status) + ")";
}

// Why a file entry is not extracted before anything is tried: a method that cannot be
// decoded, or a name of which nothing is safe to write ("..", "/", "//server/share"), which
// would otherwise name the destination folder itself.
std::string RefusalBeforeExtraction(const CatalogEntry& entry, bool noPaths) {
  std::string refusal = UnsupportedMethodText(entry);
  if (!refusal.empty() || entry.isFolder) return refusal;
  if (EntryDestinationPath(entry.storedName, !noPaths).empty())
    return "no part of the name is safe to write";
  return "";
}

// The error's description and number. "Couldn't open output file!(error 20)" also gets the
// system's words for its error number: "(error 20: Not a directory)".
std::string DescribedCause(std::string description, int32_t number) {
  const std::string numbered = "(error ";
  const size_t at = description.rfind(numbered);
  if (at != std::string::npos && description.back() == ')') {
    const std::string digits =
        description.substr(at + numbered.size(), description.size() - 1 - at - numbered.size());
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
      description.insert(description.size() - 1,
                         std::string(": ") + std::strerror(std::atoi(digits.c_str())));
  }
  return description + " (" + std::to_string(number) + ")";
}

std::string ErrorCause(const AutomationError& error) {
  return DescribedCause(DescriptionWithCause(error), error.number());
}

// Reports the PATTERNs that selected nothing; whether there were any.
bool ReportUnmatched(const EntrySelection& selection) {
  bool unmatched = false;
  for (const std::string& pattern : selection.Unused()) {
    PrintEntryError(pattern, "File not found in ZIP. (32004)");
    unmatched = true;
  }
  return unmatched;
}

// The bytes the progress bar counts for these entries: their data's size.
uint64_t TotalSize(const std::vector<const CatalogEntry*>& entries) {
  uint64_t total = 0;
  for (const CatalogEntry* entry : entries)
    if (!entry->isFolder) total += entry->size;
  return total;
}

// -T N, or one thread per core.
void ApplyThreads(const CommandLine& line, CKolvaneCtrl& control) {
  const unsigned cores = std::thread::hardware_concurrency();
  control.SetThreads(line.threads ? *line.threads : cores > 0 ? static_cast<int32_t>(cores) : 1);
}

// Whether an entry is worth decoding ahead: a file whose data can be read without a password.
bool DecodesAhead(const CatalogEntry& entry) {
  return !entry.isFolder && !entry.encrypted && UnsupportedMethodText(entry).empty();
}

EntrySelection SelectionOf(const CommandLine& line) {
  return EntrySelection(line, {line.operands.begin() + 1, line.operands.end()});
}

// The outcomes of a reading command as they come: counts, and the JSON when it is asked for
// (nothing per entry is kept otherwise, whatever the number of entries).
class OutcomeLog {
 public:
  explicit OutcomeLog(bool json) : m_json(json) {}
  // An entry tested intact where nothing is printed for it: only counted.
  void AddIntact() { ++m_entries; }
  void Add(const EntryOutcome& outcome) {
    ++m_entries;
    if (!outcome.error.empty()) ++m_failures;
    if (!m_json) return;
    m_text += m_entries > 1 ? ",\n  " : "\n  ";
    m_text += '{';
    m_text += JsonNameFields(*outcome.entry) + ", \"result\": \"" + outcome.result +
              "\", \"error\": " +
              (outcome.error.empty() ? std::string("null") : JsonString(TextOf(outcome.error))) +
              "}";
  }
  // Ends a reading command: the summary line, the JSON, the exit status.
  int Finish(const CommandLine& line, bool unmatched, const char* verb) const {
    if (line.json) {
      std::fputs(("{\"entries\": [" + m_text + (m_entries == 0 ? "]}\n" : "\n]}\n")).c_str(),
                 stdout);
    }
    if (m_failures) {
      std::fprintf(stderr, "kolvane: %zu %s failed\n", m_failures,
                   m_failures == 1 ? "entry" : "entries");
    } else if (!line.quiet && !line.json && verb && !unmatched) {
      std::printf("%zu %s %s, no errors\n", m_entries, m_entries == 1 ? "entry" : "entries",
                  verb);
    }
    return m_failures || unmatched ? ExitFailure : ExitSuccess;
  }

 private:
  bool m_json;
  size_t m_entries = 0;
  size_t m_failures = 0;
  std::string m_text;
};

// Which files cannot be there yet, so that the overwrite question need not look for them (a
// look that takes a third of the calling thread's time when the workers make the files): the
// entry's own path, in a folder this extraction made, that no folder was made at and no
// earlier entry's file could take. The names seen are kept, ASCII case ignored, as bits of a
// fixed set (two names on one bit only cost the look); a name with bytes beyond ASCII, which
// a folder that folds case may take for another, is always looked for.
class NewFiles {
 public:
  bool CannotExist(const std::string& target, const EntryExtraction& folder) {
    uint64_t hash = 14695981039346656037u;
    bool ascii = true;
    for (const char c : target) {
      const auto byte = static_cast<unsigned char>(c);
      ascii &= byte < 0x80;
      hash = (hash ^ static_cast<uint64_t>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte)) *
             1099511628211u;
    }
    uint64_t& word = m_seen[(hash >> 6) % m_seen.size()];
    const uint64_t bit = uint64_t{1} << (hash & 63);
    const bool seen = (word & bit) != 0;
    word |= bit;
    const std::string& root = folder.Root();
    if (!ascii || seen || root.empty() || root.back() != '/' ||
        target.compare(0, root.size(), root) != 0)
      return false;
    const std::string_view relative = std::string_view(target).substr(root.size());
    const size_t slash = relative.rfind('/');
    return slash != std::string_view::npos && folder.MadeFolder(relative.substr(0, slash)) &&
           !folder.MadeFolder(relative);
  }

 private:
  std::vector<uint64_t> m_seen = std::vector<uint64_t>(size_t{1} << 17);  // 1 MiB of bits
};

}  // namespace

int RunExtract(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control, false)) return ExitFailure;
  ReadArchive archive(line.operands[0]);
  if (!archive.Open(control, /*wholeCatalog=*/false)) return ExitFailure;
  std::string destination = AbsolutePath(line.destination);
  if (!MakeFolders(destination)) {
    PrintError("Couldn't create the folder " + destination, 1);
    return ExitFailure;
  }
  control.SetBasePath(TextOf(destination));
  context.events.SetShownBase(destination);
  control.SetPreservePaths(!line.noPaths);
  control.SetUnsafeLinks(line.unsafeLinks);

  const EntrySelection selection = SelectionOf(line);
  std::vector<CatalogEntry> chosen;
  if (!archive.VisitSelected(control, selection, [&](const CatalogEntry& entry) {
        chosen.push_back(entry);
        return true;
      }))
    return ExitFailure;
  const bool unmatched = ReportUnmatched(selection);
  std::vector<const CatalogEntry*> selected;
  for (const CatalogEntry& entry : chosen) selected.push_back(&entry);
  OverwriteQuestion question(line.overwrite, line.quiet);
  EntryPassword password(line, control);
  const auto clearProgress = [&] { context.events.ClearProgress(); };
  std::vector<EntryOutcome> outcomes;
  context.events.BeginWork(TotalSize(selected));
  ApplyThreads(line, control);
  // The file entries are decoded ahead on the control's threads while this thread reports
  // and writes them in their order.
  std::vector<PlannedRead> planned;
  if (control.GetThreads() > 1)
    for (const CatalogEntry* entry : selected)
      if (DecodesAhead(*entry)) planned.push_back({entry->index, entry->size});
  HostAccess host(control);
  // One destination for every entry: folders get their times after the files made in them.
  // The files of the entries decoded ahead are made on the workers too, and each entry is
  // reported once its file is made, in the entries' order: its line of the listing is held
  // until then. Not with the progress bar, which would run ahead of the outcomes.
  const bool filesAhead = !context.events.ShowsProgress();
  EntryExtraction extraction(host, std::move(planned), filesAhead);
  struct Pending {
    EntryOutcome outcome;
    std::shared_ptr<FileJob> made;  // null when this thread made the file, or none
    std::string listing;            // what the events printed for it
  };
  std::deque<Pending> pending;
  std::string held;  // what the events printed for the entry being extracted
  if (filesAhead) context.events.HoldListing(&held);
  NewFiles newFiles;
  // Reports the entries whose files are made (all of them, waiting, with `waitForAll`).
  const auto reportMade = [&](bool waitForAll) {
    while (!pending.empty() && (waitForAll || EntryExtraction::FileMade(pending.front().made))) {
      EntryOutcome outcome = std::move(pending.front().outcome);
      int32_t number = 0;
      std::string description;
      int systemError = 0;
      if (outcome.error.empty() && EntryExtraction::FileError(pending.front().made, &number,
                                                              &description, &systemError))
        outcome.error = DescribedCause(WithSystemCause(description, systemError), number);
      std::fputs(pending.front().listing.c_str(), stderr);
      pending.pop_front();
      if (!outcome.error.empty()) {
        outcome.result = "failed";
        context.events.ClearProgress();
        PrintEntryError(outcome.entry->name, outcome.error);
      }
      outcomes.push_back(std::move(outcome));
    }
  };
  // Before anything else is printed: the entries before, and what the current one printed.
  const auto reportAll = [&] {
    reportMade(true);
    std::fputs(held.c_str(), stderr);
    held.clear();
  };
  for (const CatalogEntry* entry : selected) {
    if (InterruptRequested()) break;
    // Without paths a folder entry has nothing to make.
    if (entry->isFolder && line.noPaths) continue;
    context.events.BeginItem(entry->isFolder ? 0 : entry->size);
    bool skipped = false;
    // The file gets the name's stored bytes, as the control writes them (and unzip, bsdtar
    // and 7zz do): a name shown decoded from code page 437 is still written as it was
    // stored, so that a file archived on this system comes back under its own name.
    // An entry read again with another password keeps the answer given for its file.
    std::optional<bool> allowed;
    context.events.SetTargetFilter([&](std::string& target) {
      // What the question prints or asks comes after the outcomes of the entries before,
      // and it sees their files made.
      if (!allowed)
        allowed = newFiles.CannotExist(target, extraction) ||
                  question.Allows(target, reportAll);
      skipped = !*allowed;
      return *allowed;
    });
    EntryOutcome outcome{entry, "ok", RefusalBeforeExtraction(*entry, line.noPaths)};
    try {
      if (outcome.error.empty()) {
        int32_t status = password.Read(
            entry->name,
            [&] { return extraction.ExtractAt(entry->index); },
            [&] {
              reportAll();
              clearProgress();
            });
        if (status != 0) outcome.error = StatusCause(*entry, status);
      }
    } catch (const AutomationError& error) {
      outcome.error = ErrorCause(error);
    }
    std::shared_ptr<FileJob> made = extraction.TakeFileJob();
    context.events.SetTargetFilter(nullptr);
    context.events.EndItem();
    if (InterruptRequested()) {
      context.events.ClearProgress();
      // The entries before this one are reported as they ended, and every file is made.
      reportAll();
      extraction.WaitForFiles();
      // A file whose data the interrupt cut short is not left behind half-written.
      const std::string& partial = context.events.CutShortFile();
      if (!partial.empty()) platform::RemoveFile(partial);
      PrintError("Interrupted", 1);
      return ExitFailure;
    }
    if (skipped) outcome.result = "skipped";
    pending.push_back({std::move(outcome), std::move(made), std::exchange(held, {})});
    reportMade(false);
  }
  reportAll();
  context.events.HoldListing(nullptr);
  context.events.ClearProgress();
  // Links are made after every file, judged together.
  for (const LinkFailure& failure : extraction.MakeQueuedLinks()) {
    for (EntryOutcome& outcome : outcomes) {
      if (outcome.entry->index != failure.index || !outcome.error.empty()) continue;
      outcome.result = "failed";
      outcome.error = DescribedCause(failure.description, ErrorNumber(ErrorOutputFile));
      PrintEntryError(outcome.entry->name, outcome.error);
    }
  }
  extraction.Close();
  OutcomeLog log(line.json);
  for (const EntryOutcome& outcome : outcomes) log.Add(outcome);
  return log.Finish(line, unmatched, nullptr);
}

int RunTest(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control, false)) return ExitFailure;
  ReadArchive archive(line.operands[0]);
  if (!archive.Open(control, /*wholeCatalog=*/false)) return ExitFailure;
  if (control.FileCount() == 0 && line.operands.size() == 1) {
    // An archive without entries is a valid archive.
    if (line.json) OutcomeLog(true).Finish(line, false, nullptr);
    else if (!line.quiet) std::printf("the archive is empty: no entries to test, no errors\n");
    return ExitSuccess;
  }
  const EntrySelection selection = SelectionOf(line);
  EntryPassword password(line, control);
  const auto clearProgress = [&] { context.events.ClearProgress(); };
  OutcomeLog log(line.json);
  ApplyThreads(line, control);
  // With more than one thread, when every entry is tested, the workers check every entry
  // ahead, and an entry they found intact is reported as tested without being read again.
  // When neither a verdict nor a bar is shown for it, such an entry is only counted, its
  // record not even read.
  const bool everyEntryAhead = control.GetThreads() > 1 && selection.SelectsAll();
  const bool countIntact =
      everyEntryAhead && line.quiet && !line.json && !context.events.ShowsProgress();
  // Otherwise with more than one thread, a pass of its own lists the entries the workers
  // decode ahead.
  std::vector<PlannedRead> planned;
  if (control.GetThreads() > 1 && !everyEntryAhead &&
      !archive.VisitSelected(control, selection, [&](const CatalogEntry& entry) {
        if (DecodesAhead(entry)) planned.push_back({entry.index, entry.size});
        return true;
      }))
    return ExitFailure;
  HostAccess host(control);
  EntryTesting testing = everyEntryAhead ? EntryTesting(host, EntryTesting::EveryEntry{})
                                         : EntryTesting(host, std::move(planned));
  const auto settled = [&](int32_t index) {
    if (InterruptRequested() || !testing.IntactAhead(index)) return false;
    log.AddIntact();
    return true;
  };
  if (context.events.ShowsProgress()) {
    // The bar's total takes a pass over the selected entries of its own; without a bar
    // nothing is read twice.
    uint64_t total = 0;
    if (!archive.VisitSelected(control, selection, [&](const CatalogEntry& entry) {
          if (!entry.isFolder) total += entry.size;
          return true;
        }, /*withDates=*/false))
      return ExitFailure;
    context.events.BeginWork(total);
  }
  const bool read = archive.VisitSelected(control, selection, [&](const CatalogEntry& entry) {
    if (InterruptRequested()) return false;
    context.events.BeginItem(entry.isFolder ? 0 : entry.size);
    EntryOutcome outcome{&entry, "ok", UnsupportedMethodText(entry)};
    try {
      if (outcome.error.empty() && !(everyEntryAhead && testing.IntactAhead(entry.index))) {
        int32_t status = password.Read(
            entry.name,
            [&] { return testing.TestAt(entry.index); },
            clearProgress);
        if (status != 0) outcome.error = StatusCause(entry, status);
      }
    } catch (const AutomationError& error) {
      outcome.error = ErrorCause(error);
    }
    context.events.EndItem();
    if (!outcome.error.empty()) outcome.result = "failed";
    if (!line.json && (!line.quiet || !outcome.error.empty())) {
      context.events.ClearProgress();
      std::string verdict = outcome.error.empty() ? "OK" : "FAILED: " + outcome.error;
      std::printf("%s  %s\n", verdict.c_str(), Printable(entry.name).c_str());
    }
    log.Add(outcome);
    return true;
  }, /*withDates=*/false, countIntact ? std::function<bool(int32_t)>(settled) : nullptr);
  if (InterruptRequested()) {
    PrintError("Interrupted", 1);
    return ExitFailure;
  }
  if (!read) return ExitFailure;
  return log.Finish(line, ReportUnmatched(selection), "tested");
}

int RunCat(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control, false)) return ExitFailure;
  ReadArchive archive(line.operands[0]);
  if (!archive.Open(control, /*wholeCatalog=*/false)) return ExitFailure;
  const EntrySelection selection = SelectionOf(line);
  std::vector<CatalogEntry> chosen;
  if (!archive.VisitSelected(control, selection, [&](const CatalogEntry& entry) {
        chosen.push_back(entry);
        return true;
      }))
    return ExitFailure;
  if (ReportUnmatched(selection)) return ExitFailure;
  std::vector<const CatalogEntry*> selected;
  for (const CatalogEntry& entry : chosen) selected.push_back(&entry);
  // Each file entry's data goes straight to standard output as it is decoded: byte-exact,
  // and a decrypted entry is never staged in a file. A folder entry has no data.
  int status = ExitSuccess;
  EntryPassword password(line, control);
  HostAccess host(control);
  for (const CatalogEntry* entry : selected) {
    if (entry->isFolder) continue;
    bool written = true;
    std::string error = UnsupportedMethodText(*entry);
    if (!error.empty()) {
      PrintEntryError(entry->name, error);
      status = ExitFailure;
      continue;
    }
    try {
      // Made current first, so that of several entries of its name this one is read.
      const std::string name = host.StoredNameAt(entry->index);
      // A wrong or missing password is found before any data is written.
      int32_t result = password.Read(
          entry->name,
          [&] {
            return host.ReadEntryBytes(name, [&](const char* bytes, size_t length) {
              written = std::fwrite(bytes, 1, length, stdout) == length;
              return written && !InterruptRequested();
            });
          },
          [] {});
      if (result != 0) error = StatusCause(*entry, result);
    } catch (const AutomationError& automationError) {
      error = ErrorCause(automationError);
    }
    if (InterruptRequested()) {
      PrintError("Interrupted", 1);
      status = ExitFailure;
      break;
    }
    if (!written || std::fflush(stdout) != 0) {
      PrintError("Write error", 57);
      status = ExitFailure;
      break;
    }
    if (!error.empty()) {
      PrintEntryError(entry->name, error);
      status = ExitFailure;
    }
  }
  return status;
}

}  // namespace kolvane::cli
