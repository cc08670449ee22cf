// ExtractFile's single entry: the destination is formed from BasePath and the stored name
// made safe, offered to the host in UnzipPreprocessFile, and the entry's data is written to a
// new file there with Status and OverallStatus after every block; the file then gets the
// entry's time and attributes as the host left them.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "archive/read/archive_reader.h"
#include "archive/safe_entry_path.h"
#include "control/control_errors.h"
#include "control/ole_date.h"
#include "operations/create_path_folders.h"
#include "operations/entry_attributes.h"
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"
#include "operations/add_rules.h"  // ProgressPercent, shared with AddFile
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// Output files are written through a buffer this large, whatever the event block size.
constexpr size_t OutputBufferSize = 65536;

// The path below BasePath for an entry: its stored name with backslashes as slashes (only
// the last component when paths are not kept), with roots and "." and ".." dropped so that
// the file cannot land outside the destination folder.
std::string RelativeDestination(const std::string& argument, bool preservePaths) {
  std::string name = argument;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!preservePaths) name.erase(0, name.rfind('/') + 1);  // npos + 1 is 0: nothing erased
  return MakeSafeEntryPath(name);
}

// Whether `path` is the archive file that `reader` reads.
bool NamesReaderFile(const std::string& path, const ArchiveReader* reader) {
  platform::FolderIdentity pathIdentity, readerIdentity;
  return reader != nullptr && platform::GetFileIdentity(path, &pathIdentity) &&
         platform::GetStreamIdentity(reader->archiveFile, &readerIdentity) &&
         pathIdentity == readerIdentity;
}

}  // namespace

int32_t ExtractOperations::ExtractEntry(CKolvaneCtrl& control, const std::string& argument) {
  const bool topLevel = control.m_overallTotal == 0;
  const std::string password = control.m_password;
  const std::string destination =
      control.m_basePath + RelativeDestination(argument, control.m_preservePaths);
  FoundEntry entry = FindEntry(control, argument);
  if (topLevel) {
    control.m_overallDone = 0;
    control.m_overallTotal = static_cast<int64_t>(entry.info.uncompressedSize);
  }

  if (IsFolderEntry(entry)) {
    // Where the attribute word comes from, read-only does not keep files out of a folder;
    // here it would stop every later entry inside it, so folders keep their write permission.
    CreatePathFolders(destination);
    const uint32_t dropped = platform::AttributeFolder | platform::AttributeReadOnly;
    platform::SetAttributes(destination, entry.info.externalAttributes & ~dropped);
    return 0;
  }

  std::string target = destination;
  Date date = EntryTimeToDate(entry.info.entryTime);
  int32_t attributes = OfferedAttributes(entry.info);
  int32_t cancel = 0;
  control.FireUnzipPreprocessFile(target, date, attributes, cancel);
  if (cancel != 0) return 0;

  const size_t slash = target.rfind('/');
  if (slash != std::string::npos && !platform::IsFolder(target.substr(0, slash)))
    CreatePathFolders(target.substr(0, slash));
  // A read-only file at the destination is made writable so that it can be replaced.
  const uint32_t existing = platform::GetAttributes(target);
  if ((existing & platform::AttributeReadOnly) != 0 && (existing & platform::AttributeFolder) == 0)
    platform::SetAttributes(target, existing & ~platform::AttributeReadOnly);

  // A handler may have moved the session off the entry: it is looked up again (the current
  // entry first, so this costs one record read). Without it the file is still created, and
  // the entry's reading reports ParameterError.
  bool dataOpen = false;
  if (!control.HasEventHandlers() || TryFindEntry(control, argument, &entry))
    dataOpen = OpenEntryData(control, password) == Ok;
  return WriteEntryFile(control, argument, target, dataOpen, entry, date, attributes);
}

int32_t ExtractOperations::WriteEntryFile(CKolvaneCtrl& control, const std::string& argument,
                                          const std::string& target, bool dataOpen,
                                          const FoundEntry& entry, Date date,
                                          int32_t attributes) {
  // Creating the file over the archive being read would truncate the data still to be read:
  // the archive's name is freed instead, and the reader goes on with the file it holds open.
  if (NamesReaderFile(target, control.m_reader)) platform::RemoveFile(target);
  FILE* output = platform::CreateOutputFile(target);
  if (output == nullptr) {
    const long error = platform::LastErrorNumber();
    if (dataOpen) CloseCurrentEntry(control.m_reader);
    char description[96];
    std::snprintf(description, sizeof description, TextOutputFileFormat, error);
    control.ThrowError(ErrorOutputFile, description);
  }
  std::unique_ptr<char[]> outputBuffer(new char[OutputBufferSize]);
  std::setvbuf(output, outputBuffer.get(), _IOFBF, OutputBufferSize);

  EntryBlocks blocks(dataOpen ? control.m_reader : nullptr, control.HasEventHandlers());
  const char* block = nullptr;
  int32_t cancel = 0;
  uint64_t done = 0;
  bool writeFailed = false;
  int32_t read;
  while ((read = blocks.Next(control.m_reader, &block)) > 0) {
    const size_t length = static_cast<size_t>(read);
    if (std::fwrite(block, 1, length, output) != length) {
      writeFailed = true;
      break;
    }
    done += static_cast<uint64_t>(read);
    control.m_overallDone += read;
    if (!control.HasEventHandlers()) continue;
    control.FireStatus(argument, ProgressPercent(done, entry.info.uncompressedSize), cancel);
    control.FireOverallStatus(argument,
                              ProgressPercent(static_cast<uint64_t>(control.m_overallDone),
                                              static_cast<uint64_t>(control.m_overallTotal)),
                              cancel);
    if (cancel != 0) break;
  }

  // The stream is closed before the times are set: closing writes what is still buffered,
  // which would otherwise give the file the time of that write.
  if (std::fclose(output) != 0) writeFailed = true;
  platform::LocalTime time;
  if (DateToLocalTime(date, &time)) platform::SetLastWriteTime(target, time);
  platform::SetAttributes(target, static_cast<uint32_t>(attributes));

  const int32_t result = FinishEntryData(control, read, cancel != 0, done, entry.info);
  if (writeFailed) control.ThrowError(ErrorDeviceIo, TextWriteError);
  return result;
}

}  // namespace kolvane
