// Why an archive cannot be opened for reading, in words a user can act on. The control's
// OpenZip reports one error for every cause; a host that wants to say which calls this.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane {

enum class ArchiveProblem {
  None,              // the archive reads (whatever failed, it was not its content)
  NoSuchFile,
  IsFolder,
  PermissionDenied,
  Unreadable,        // another error of the system; see systemError
  NotAnArchive,      // no end record
  Damaged,           // an end record, but the directory it describes does not read; see offset
  Split,             // one part of an archive split into several files; see parts
};

struct ArchiveDiagnosis {
  ArchiveProblem problem = ArchiveProblem::None;
  uint64_t offset = 0;   // for Damaged: the file position of the record that does not read
  int systemError = 0;   // for Unreadable
  uint32_t parts = 0;    // for Split: how many files the archive was split into (0: unknown)
};

ArchiveDiagnosis DiagnoseArchive(const std::string& path);

// "no such file", "not a ZIP archive", "damaged at offset 1234", "permission denied", ...
std::string DescribeProblem(const ArchiveDiagnosis& diagnosis);

}  // namespace kolvane
