#include "operations/archive_diagnosis.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/read/archive_reader.h"
#include "archive/read/end_record.h"
#include "archive/zip_format.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

ArchiveDiagnosis Found(ArchiveProblem problem, uint64_t offset = 0, int systemError = 0) {
  ArchiveDiagnosis diagnosis;
  diagnosis.problem = problem;
  diagnosis.offset = offset;
  diagnosis.systemError = systemError;
  return diagnosis;
}

// Walks the central directory record by record; the position of the first that does not read.
ArchiveDiagnosis WalkDirectory(ArchiveReader* reader) {
  GlobalInfo global;
  if (GetGlobalInfo(reader, &global) != Ok) return Found(ArchiveProblem::Damaged);
  uint64_t recordPosition = uint64_t{reader->prefixLength} + reader->directoryOffset;
  if (global.entryCount > 0 && GoToFirstEntry(reader) != Ok)
    return Found(ArchiveProblem::Damaged, recordPosition);
  for (uint32_t i = 1; i < global.entryCount; ++i) {
    const EntryInfo& info = reader->currentInfo;
    recordPosition = uint64_t{reader->prefixLength} + reader->currentRecordOffset +
                     zipformat::central::FixedSize + info.nameLength + info.extraLength +
                     info.commentLength;
    if (GoToNextEntry(reader, nullptr) != Ok) return Found(ArchiveProblem::Damaged, recordPosition);
  }
  return Found(ArchiveProblem::None);
}

}  // namespace

ArchiveDiagnosis DiagnoseArchive(const std::string& path) {
  if (!platform::PathExists(path)) return Found(ArchiveProblem::NoSuchFile);
  if (platform::IsFolder(path)) return Found(ArchiveProblem::IsFolder);
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) {
    const int error = platform::LastErrorNumber();
    if (error == EACCES || error == EPERM) return Found(ArchiveProblem::PermissionDenied);
    return Found(ArchiveProblem::Unreadable, 0, error);
  }
  EndRecordLocation location;
  ArchiveResult found = FindEndRecord(stream, EndRecordChoice::NearestFitting, &location);
  if (found != Ok) {
    const int error = platform::LastErrorNumber();
    std::fclose(stream);
    return found == BadArchive ? Found(ArchiveProblem::NotAnArchive)
                               : Found(ArchiveProblem::Unreadable, 0, error);
  }
  ArchiveReader* reader = ArchiveReader::OpenStream(stream);  // owns the stream from here
  if (reader == nullptr) return Found(ArchiveProblem::Damaged, location.position);
  ArchiveDiagnosis diagnosis = WalkDirectory(reader);
  ArchiveReader::Close(reader);
  return diagnosis;
}

std::string DescribeProblem(const ArchiveDiagnosis& diagnosis) {
  switch (diagnosis.problem) {
    case ArchiveProblem::None:
      return "cannot be opened";
    case ArchiveProblem::NoSuchFile:
      return "no such file";
    case ArchiveProblem::IsFolder:
      return "is a folder";
    case ArchiveProblem::PermissionDenied:
      return "permission denied";
    case ArchiveProblem::Unreadable:
      return std::strerror(diagnosis.systemError);
    case ArchiveProblem::NotAnArchive:
      return "not a ZIP archive";
    case ArchiveProblem::Damaged:
      return "damaged at offset " + std::to_string(diagnosis.offset);
  }
  return "cannot be opened";
}

}  // namespace kolvane
