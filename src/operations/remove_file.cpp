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

int32_t RemoveOperations::RemoveFile(const Operation& op, const Text& filename) {
  const std::string archivePath = CloseForRemoval(op);
  RemovalOutcome outcome;
  ArchiveResult result = RemoveEntry(archivePath, platform::TextToAnsi(filename), &outcome);
  return FinishRemoval(op, archivePath, result, outcome) ? 0 : -2;
}

int32_t RemoveOperations::RemoveEntries(const Operation& op, const std::set<std::string>& names,
                                        int* systemError) {
  const std::string archivePath = CloseForRemoval(op);
  RemovalOutcome outcome;
  uint32_t removed = 0;
  ArchiveResult result = RemoveEntriesNamed(archivePath, names, &outcome, &removed);
  if (systemError != nullptr) *systemError = outcome.systemError;
  return FinishRemoval(op, archivePath, result, outcome) ? static_cast<int32_t>(removed) : -1;
}

std::string RemoveOperations::CloseForRemoval(const Operation& op) {
  std::string archivePath = op.session.Path();
  if (op.session.Reader() == nullptr) RaiseError(ErrorZipNotOpen, TextZipNotOpen);
  op.session.Close();
  return archivePath;
}

bool RemoveOperations::FinishRemoval(const Operation& op, const std::string& archivePath,
                                     ArchiveResult result, const RemovalOutcome& outcome) {
  Text path = platform::AnsiToText(archivePath);
  switch (result) {
    case Ok:
      break;
    case RemoveNotFound:
      OpenArchive(op.session, path);
      RaiseError(ErrorFileNotFound, TextFileNotFound);
    case RemoveCannotWrite:
      return false;  // the archive is unchanged; the session stays closed
    default:         // cannot open the archive or a temporary file, or refused its layout
      RaiseError(ErrorCouldNotOpenZip, TextCouldNotOpenZip, outcome.systemError);
  }
  Reopen(op, path, outcome);
  return true;
}

void RemoveOperations::Reopen(const Operation& op, const Text& path,
                              const RemovalOutcome& outcome) {
  if (outcome.entriesLeft > 0 || outcome.prefixLength > 0) {
    // A self-extracting program keeps its stub, now with an empty archive behind it.
    OpenArchive(op.session, path);
  } else {
    // The file now holds an empty archive with the comment. The session creates it anew, as
    // CreateZip would, but beside it, so that until Close the file keeps that empty archive.
    if (!op.session.Create(platform::TextToAnsi(path),
                           platform::TextToAnsi(platform::AnsiToText(outcome.comment))))
      RaiseError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  }
}

}  // namespace kolvane
