/*
 * Gets an archive ready for a reading command and explains why when that fails. Open first copies
 * standard input to a temporary file if asked to, then has the control open the path and reads the
 * catalog into m_entries. Failures to open or list the archive go to ReportOpenFailure, which
 * examines the file again for the cause.
 */
#include "cli/archive_access.h"

#include <cstdio>

#include "cli/cli_support.h"
#include "operations/archive_diagnosis.h"

namespace kolvane::cli {

ReadArchive::~ReadArchive() {
  // The path is empty unless Open created a temporary copy.
  if (!m_stdinCopy.path.empty()) platform::DiscardTemp(m_stdinCopy);
}

bool ReadArchive::Open(CKolvaneCtrl& control) {
  m_path = m_operand;
  if (m_operand == "-") {
    m_stdinCopy = platform::CreateTempSibling(TemporaryFolder() + "/kolvane-input");
    if (!m_stdinCopy.stream) {
      PrintError("Couldn't create a temporary file", platform::LastErrorNumber());
      return false;
    }
    char buffer[16384];
    size_t got;
    bool ok = true;
    // After a failed write the loop still reads its input to the end, but `ok` stays false.
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
      ok = ok && std::fwrite(buffer, 1, got, m_stdinCopy.stream) == got;
    // The flush brings out write errors that buffering had hidden.
    ok = ok && !std::ferror(stdin) && std::fflush(m_stdinCopy.stream) == 0;
    std::fclose(m_stdinCopy.stream);
    // The destructor later passes this struct to DiscardTemp, which must not find a closed stream
    // in it.
    m_stdinCopy.stream = nullptr;
    if (!ok) {
      PrintError("Couldn't read the archive from standard input", 1);
      return false;
    }
    m_path = m_stdinCopy.path;
  }
  const std::string shownName = m_operand == "-" ? "(standard input)" : m_operand;
  try {
    control.OpenZip(TextOf(m_path));
    m_entries = ReadCatalog(control);
    if (m_entries.size() < static_cast<size_t>(control.FileCount())) {
      // A record of the directory does not read: the archive is damaged there.
      control.Close();
      ReportOpenFailure(shownName, m_path, "Couldn't open ZIP", 53);
      return false;
    }
  } catch (const AutomationError& error) {
    ReportOpenFailure(shownName, m_path, FromText(error.description()), error.number());
    return false;
  }
  return true;
}

void ReportOpenFailure(const std::string& shownName, const std::string& path,
                       const std::string& description, long number) {
  // The diagnosis needs the real path, while the message shows the name the user knows, such as
  // "(standard input)".
  ArchiveDiagnosis diagnosis = DiagnoseArchive(path);
  std::string cause = diagnosis.problem == ArchiveProblem::None
                          ? std::string()
                          : ": " + DescribeProblem(diagnosis);
  PrintError(description + " " + Printable(shownName) + cause, number);
}

}  // namespace kolvane::cli
