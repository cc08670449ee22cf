// Opening the command's archive: '-' as standard input or output, and the cause of a failure
// in words (no such file, not a ZIP archive, damaged at offset N, permission denied).
#pragma once

#include <functional>
#include <string>

#include "cli/commands.h"
#include "cli/entry_catalog.h"
#include "platform/platform.h"

namespace kolvane::cli {

// The archive a reading command opens. For '-' standard input is read whole into a private
// scratch file first, since the directory sits at the archive's end; it is removed when
// this object goes.
class ReadArchive {
 public:
  explicit ReadArchive(std::string operand) : m_operand(std::move(operand)) {}
  ~ReadArchive();
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;

  // OpenZip on the archive and, with wholeCatalog, reads every entry for Entries(); false
  // (after printing the cause) when either cannot be read. Without it the entries are read
  // as VisitSelected comes to them.
  bool Open(CKolvaneCtrl& control, bool wholeCatalog = true);
  const std::string& Path() const { return m_path; }
  const std::vector<CatalogEntry>& Entries() const { return m_entries; }

  // Calls `visit` with each entry that `selection` selects, in directory order, until it
  // returns false. Entries are read one at a time and not kept, and when the selection only
  // names entries, only the entries of those names are read. false (after printing the
  // cause) when a record cannot be read: the archive is damaged there.
  // Without withDates the entries come without their date and comment. An entry for which
  // `settled` (when given) returns true is neither read nor visited: the caller has dealt
  // with it by its number (in a walk over every entry only).
  bool VisitSelected(CKolvaneCtrl& control, const EntrySelection& selection,
                     const std::function<bool(const CatalogEntry&)>& visit,
                     bool withDates = true,
                     const std::function<bool(int32_t index)>& settled = nullptr);

 private:
  bool ReportDamage(CKolvaneCtrl& control);

  std::string m_operand;
  std::string m_path;
  platform::ScratchFile m_stdinCopy;
  std::vector<CatalogEntry> m_entries;
};

// Before a command that reads an archive in order to rewrite it: the explicit recovery step
// that undoes an append in place that was cut short (under the archive's lock, and only with
// a journal that belongs to it). Reading commands never do this. Says so when it fails.
void RecoverBeforeRewrite(const std::string& archive);

// Prints "kolvane: <description> ARCHIVE: <cause> (<number>)", for example
// "kolvane: Couldn't open ZIP a.zip: not a ZIP archive (53)".
void ReportOpenFailure(const std::string& shownName, const std::string& path,
                       const std::string& description, long number);

}  // namespace kolvane::cli
