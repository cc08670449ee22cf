#include "cli/archive_access.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/interrupt.h"
#include "kolvane/archive_diagnosis.h"
#include "kolvane/host_access.h"
#include "platform/file_system.h"
#include "platform/rewrite_lock.h"

namespace kolvane::cli {

ReadArchive::~ReadArchive() { platform::DiscardScratch(m_stdinCopy); }

bool ReadArchive::Open(CKolvaneCtrl& control, bool wholeCatalog) {
  m_path = m_operand;
  if (m_operand == "-") {
    // The copy has no name where the system allows, else lives in a folder of the user's
    // own, so that no other user can see it or put a file beside it (a journal, a lock).
    m_stdinCopy = platform::CreateScratchFile(TemporaryFolder(), /*mayBeNameless=*/true);
    if (!m_stdinCopy.stream) {
      PrintError("Couldn't create a temporary file", platform::LastErrorNumber());
      return false;
    }
    char buffer[16384];
    size_t got;
    bool ok = true;
    {
      // Input that never ends must not keep a stop signal from ending the command.
      InterruptEndsProcess untilCopied;
      while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        ok = ok && std::fwrite(buffer, 1, got, m_stdinCopy.stream) == got;
    }
    // The stream stays open: a nameless copy lives only as long as it does.
    ok = ok && !std::ferror(stdin) && std::fflush(m_stdinCopy.stream) == 0;
    if (!ok) {
      PrintError("Couldn't read the archive from standard input", 1);
      return false;
    }
    m_path = m_stdinCopy.path;
  }
  const std::string shownName = m_operand == "-" ? "(standard input)" : m_operand;
  try {
    control.OpenZip(TextOf(m_path));
    if (!wholeCatalog) return true;
    m_entries = ReadCatalog(control);
    if (m_entries.size() < static_cast<size_t>(control.FileCount())) return ReportDamage(control);
  } catch (const AutomationError& error) {
    ReportOpenFailure(shownName, m_path, DescriptionWithCause(error), error.number());
    return false;
  }
  return true;
}

bool ReadArchive::ReportDamage(CKolvaneCtrl& control) {
  // A record of the directory does not read: the archive is damaged there.
  control.Close();
  ReportOpenFailure(m_operand == "-" ? "(standard input)" : m_operand, m_path, "Couldn't open ZIP",
                    53);
  return false;
}

bool ReadArchive::VisitSelected(CKolvaneCtrl& control, const EntrySelection& selection,
                                const std::function<bool(const CatalogEntry&)>& visit,
                                bool withDates,
                                const std::function<bool(int32_t index)>& settled) {
  HostAccess host(control);
  CatalogEntry entry;
  if (selection.OnlyNames()) {
    // Each name through the directory's index. A name that finds nothing there may still
    // match a name that is shown differently from how it is stored (bytes that are not
    // UTF-8): then every entry is read after all.
    std::vector<int32_t> found;
    bool everyNameFound = true;
    for (const std::string& name : selection.Patterns()) {
      const std::vector<int32_t> named =
          host.EntriesNamed(name, selection.IgnoresCase());
      everyNameFound = everyNameFound && !named.empty();
      found.insert(found.end(), named.begin(), named.end());
    }
    if (everyNameFound) {
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      for (int32_t index : found) {
        if (!ReadCatalogEntry(host, index, &entry, withDates))
          return ReportDamage(control);
        if (selection.Selects(entry.name) && !visit(entry)) break;
      }
      return true;
    }
  }
  const int32_t count = control.FileCount();
  for (int32_t index = 0; index < count; ++index) {
    if (settled && settled(index)) continue;
    if (!ReadCatalogEntry(host, index, &entry, withDates)) return ReportDamage(control);
    if (selection.Selects(entry.name) && !visit(entry)) break;
  }
  return true;
}

void RecoverBeforeRewrite(const std::string& archive) {
  if (!HostAccess::RecoverInterruptedChange(archive))
    PrintError("Couldn't undo the interrupted change to " + Printable(archive), 1);
}

void ReportOpenFailure(const std::string& shownName, const std::string& path,
                       const std::string& description, long number) {
  ArchiveDiagnosis diagnosis = DiagnoseArchive(path);
  std::string cause = diagnosis.problem == ArchiveProblem::None
                          ? std::string()
                          : ": " + DescribeProblem(diagnosis);
  PrintError(description + " " + Printable(shownName) + cause, number);
  // Reading leaves a journal alone; a rewrite applies it if it belongs to the archive.
  if (platform::PathExists(platform::JournalPathOf(platform::RewriteTarget(path))))
    std::fprintf(stderr,
                 "kolvane: an interrupted change left a journal beside %s; the next add or "
                 "remove puts the old archive back\n",
                 Printable(shownName).c_str());
}

}  // namespace kolvane::cli
