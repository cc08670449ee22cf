// RemoveFile: takes one entry out of the archive open for reading. The session is closed
// while the archive is rewritten (beside it, then renamed over it), and opened again after:
// for reading, or, when no entry is left, as a new empty archive with the old comment (a
// self-extracting program is not turned into a bare archive: it is read again, empty).
#include <string>

#include "archive/write/archive_writer.h"
#include "archive/write/remove_entry.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/remove_operations.h"
#include "operations/session.h"
#include "platform/platform.h"

namespace kolvane {

int32_t RemoveOperations::RemoveFile(CKolvaneCtrl& control, const Text& filename) {
  const std::string archivePath = CloseForRemoval(control);
  RemovalOutcome outcome;
  ArchiveResult result = RemoveEntry(archivePath, platform::TextToAnsi(filename), &outcome);
  return FinishRemoval(control, archivePath, result, outcome) ? 0 : -2;
}

int32_t RemoveOperations::RemoveEntries(CKolvaneCtrl& control, const std::set<std::string>& names) {
  const std::string archivePath = CloseForRemoval(control);
  RemovalOutcome outcome;
  uint32_t removed = 0;
  ArchiveResult result = RemoveEntriesNamed(archivePath, names, &outcome, &removed);
  return FinishRemoval(control, archivePath, result, outcome) ? static_cast<int32_t>(removed) : -1;
}

std::string RemoveOperations::CloseForRemoval(CKolvaneCtrl& control) {
  std::string archivePath = control.m_session->Path();
  if (control.m_session->Reader() == nullptr) control.ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  control.Close();
  return archivePath;
}

bool RemoveOperations::FinishRemoval(CKolvaneCtrl& control, const std::string& archivePath,
                                     ArchiveResult result, const RemovalOutcome& outcome) {
  Text path = platform::AnsiToText(archivePath);
  switch (result) {
    case Ok:
      break;
    case RemoveNotFound:
      control.OpenZip(path);
      control.ThrowError(ErrorFileNotFound, TextFileNotFound);
    case RemoveCannotWrite:
      return false;  // the archive is unchanged; the session stays closed
    default:         // cannot open the archive or a temporary file, or refused its layout
      control.ThrowError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  }
  Reopen(control, path, outcome);
  return true;
}

void RemoveOperations::Reopen(CKolvaneCtrl& control, const Text& path,
                              const RemovalOutcome& outcome) {
  if (outcome.entriesLeft > 0 || outcome.prefixLength > 0) {
    // A self-extracting program keeps its stub, now with an empty archive behind it.
    control.OpenZip(path);
  } else {
    // The file now holds an empty archive with the comment. The session creates it anew, as
    // CreateZip would, but beside it, so that until Close the file keeps that empty archive.
    if (!control.m_session->Create(platform::TextToAnsi(path),
                                   platform::TextToAnsi(platform::AnsiToText(outcome.comment))))
      control.ThrowError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  }
}

int32_t CKolvaneCtrl::RemoveFile(const Text& filename) {
  return RemoveOperations::RemoveFile(*this, filename);
}

}  // namespace kolvane
