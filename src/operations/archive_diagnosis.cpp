#include "kolvane/archive_diagnosis.h"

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

// For a directory that the reader refuses: walks the records from where the end record says
// the directory starts, by their signatures and lengths alone; the first one that is not a
// central record, or the end record itself when every record is.
uint64_t FirstBadRecord(FILE* stream, uint64_t endRecordPosition) {
  namespace zf = zipformat;
  unsigned char end[zf::endrecord::FixedSize];
  if (platform::ReadAt(stream, endRecordPosition, end, sizeof end) != sizeof end)
    return endRecordPosition;
  const uint64_t size = zf::GetU32(end + zf::endrecord::DirectorySize);
  const uint32_t count = zf::GetU16(end + zf::endrecord::EntriesOnDisk);
  if (size > endRecordPosition) return endRecordPosition;
  uint64_t position = endRecordPosition - size;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char record[zf::central::FixedSize];
    if (position + sizeof record > endRecordPosition ||
        platform::ReadAt(stream, position, record, sizeof record) != sizeof record ||
        zf::GetU32(record) != zf::CentralRecordSignature)
      return position;
    position += zf::central::FixedSize + zf::GetU16(record + zf::central::NameLength) +
                zf::GetU16(record + zf::central::ExtraLength) +
                zf::GetU16(record + zf::central::CommentLength);
  }
  return endRecordPosition;
}

// Whether the file is one part of an archive split into several files: its end record is on
// another disk than the first or its ZIP64 locator counts several, or, without an end record,
// it begins as the first part does. *parts is how many parts the file tells of (0: it does
// not tell).
bool IsSplitPart(FILE* stream, const EndRecordLocation* location, uint32_t* parts) {
  namespace zf = zipformat;
  *parts = 0;
  if (location == nullptr) {
    unsigned char start[4];
    return platform::ReadAt(stream, 0, start, sizeof start) == sizeof start &&
           zf::GetU32(start) == zf::SplitArchiveSignature;
  }
  unsigned char end[zf::endrecord::FixedSize];
  if (platform::ReadAt(stream, location->position, end, sizeof end) != sizeof end) return false;
  const uint32_t disk = zf::GetU16(end + zf::endrecord::DiskNumber);
  const uint32_t directoryDisk = zf::GetU16(end + zf::endrecord::DirectoryDisk);
  if (disk != zf::zip64::Marker16 && (disk != 0 || directoryDisk != 0)) {
    *parts = disk + 1;  // the end record is on the last part
    return true;
  }
  unsigned char locator[zf::zip64::LocatorSize];
  if (location->position < sizeof locator ||
      platform::ReadAt(stream, location->position - sizeof locator, locator, sizeof locator) !=
          sizeof locator ||
      zf::GetU32(locator) != zf::zip64::LocatorSignature)
    return false;
  // Bytes that only look like a locator (the end of an entry comment) have no ZIP64 end
  // record behind them, right before them or where they point.
  const uint64_t candidates[2] = {location->position - sizeof locator - zf::zip64::EndRecordFixedSize,
                                  zf::GetU64(locator + zf::zip64::LocatorEndRecordOffset)};
  bool recordThere = false;
  for (uint64_t candidate : candidates) {
    unsigned char signature[4];
    recordThere = recordThere || (candidate < location->position &&
                                  platform::ReadAt(stream, candidate, signature, sizeof signature) ==
                                      sizeof signature &&
                                  zf::GetU32(signature) == zf::zip64::EndRecordSignature);
  }
  if (!recordThere) return false;
  *parts = zf::GetU32(locator + zf::zip64::LocatorTotalDisks);
  return *parts > 1;
}

}  // namespace

ArchiveDiagnosis DiagnoseArchive(const std::string& path) {
  if (!platform::PathExists(path)) return Found(ArchiveProblem::NoSuchFile);
  if (platform::IsFolder(path)) return Found(ArchiveProblem::IsFolder);
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) {
    if (platform::LastErrorWasDenied()) return Found(ArchiveProblem::PermissionDenied);
    return Found(ArchiveProblem::Unreadable, 0, platform::LastErrorNumber());
  }
  EndRecordLocation location;
  ArchiveResult found = FindEndRecord(stream, &location);
  ArchiveDiagnosis split = Found(ArchiveProblem::Split);
  if (found != Ok) {
    const int error = platform::LastErrorNumber();
    const bool firstPart = found == BadArchive && IsSplitPart(stream, nullptr, &split.parts);
    std::fclose(stream);
    if (firstPart) return split;
    return found == BadArchive ? Found(ArchiveProblem::NotAnArchive)
                               : Found(ArchiveProblem::Unreadable, 0, error);
  }
  if (IsSplitPart(stream, &location, &split.parts)) {
    std::fclose(stream);
    return split;
  }
  const uint64_t badRecord = FirstBadRecord(stream, location.position);
  ArchiveReader* reader = ArchiveReader::OpenStream(stream);  // owns the stream from here
  if (reader == nullptr) return Found(ArchiveProblem::Damaged, badRecord);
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
    case ArchiveProblem::Split:
      return (diagnosis.parts > 1 ? "split into " + std::to_string(diagnosis.parts) + " parts"
                                  : std::string("one part of a split archive")) +
             ", which cannot be read: join them into one archive first (zip -s 0 ARCHIVE --out WHOLE)";
  }
  return "cannot be opened";
}

}  // namespace kolvane
