// Takes one entry out of an archive: every other entry's bytes are copied as stored; only
// the offsets, counts and sizes that the removal shifts are recomputed.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

// Results of RemoveEntry besides Ok.
inline constexpr ArchiveResult RemoveCannotOpen = IoError;     // archive or temporary file
inline constexpr ArchiveResult RemoveRefused = BadArchive;     // layout not safely rewritable
inline constexpr ArchiveResult RemoveNotFound = EndOfList;     // no entry has the name
inline constexpr ArchiveResult RemoveCannotWrite = WriteFailed;  // write, flush or rename failed

struct RemovalOutcome {
  uint32_t entriesLeft = 0;
  std::string comment;  // the archive comment, as stored
  uint64_t prefixLength = 0;  // bytes kept in front of the archive (a self-extractor stub)
  // Beside RemoveCannotOpen and RemoveCannotWrite: the system's error number of the step that
  // failed (0 when it was no system call's).
  int systemError = 0;
};

// Removes the entry named `name` from the archive at `archivePath`: the last in the file of
// those named exactly so, else of those whose names equal it ignoring the case of ASCII
// letters only.
// On anything but Ok the archive is byte-for-byte as it was and no temporary file remains.
ArchiveResult RemoveEntry(const std::string& archivePath, const std::string& name,
                          RemovalOutcome* outcome);

// Removes every entry whose stored name is one of `names` (bytes compared exactly) in one
// rewrite; RemoveNotFound when none is. `removed` (may be null) gets how many were taken out.
// Otherwise as RemoveEntry.
ArchiveResult RemoveEntriesNamed(const std::string& archivePath, const std::set<std::string>& names,
                                 RemovalOutcome* outcome, uint32_t* removed);

// true when the two names are equal with ASCII letters compared ignoring case; every other
// byte must match exactly.
bool NamesEqualIgnoringAsciiCase(const std::string& a, const std::string& b);

}  // namespace kolvane
