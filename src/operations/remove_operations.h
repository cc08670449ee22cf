// RemoveFile, and the removal of a set of entries in one rewrite that the command line uses.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "archive/archive_types.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/operation.h"

namespace kolvane {

struct RemovalOutcome;

struct RemoveOperations {
  static int32_t RemoveFile(const Operation& op, const Text& filename);
  // Takes every entry whose stored name is one of `names` (exact bytes) out of the archive
  // open for reading, in one rewrite, and reopens the session as RemoveFile does. The number
  // of entries removed; raises "File not found in ZIP." when none has such a name and what
  // RemoveFile raises otherwise; -1 when the rewrite failed (the archive is unchanged and the
  // session stays closed), with the system's error number behind it in `systemError` (may be
  // null; 0 when none is known).
  static int32_t RemoveEntries(const Operation& op, const std::set<std::string>& names,
                               int* systemError = nullptr);

 private:
  // The path of the archive open for reading, which is then closed for the rewrite; raises
  // "ZIP not open" when none is.
  static std::string CloseForRemoval(const Operation& op);
  // After the rewrite: true when it succeeded and the session is open again; false when it
  // failed and left the archive unchanged (the session stays closed). Raises "File not found
  // in ZIP." (the archive open again) when no entry had the name, and "Couldn't open ZIP"
  // when the archive or a temporary file could not be opened or its layout was refused.
  static bool FinishRemoval(const Operation& op, const std::string& archivePath,
                            ArchiveResult result, const RemovalOutcome& outcome);
  // Opens the session again after a rewrite that succeeded.
  static void Reopen(const Operation& op, const Text& path, const RemovalOutcome& outcome);
};

}  // namespace kolvane
