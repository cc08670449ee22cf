// Adds one thing found on disk: a file (the preprocessing event, the entry's route, the data
// in blocks with progress events, and the route's finishing), a symbolic link kept as a link,
// or a folder's entry.
#include <algorithm>
#include <memory>

#include "archive/write/archive_writer.h"
#include "control/event_hub.h"
#include "kolvane/date_conversion.h"
#include "operations/add_operations.h"
#include "operations/session.h"

namespace kolvane {

namespace {

// Progress events go per block of this size; the file is read in chunks of many blocks.
constexpr uint32_t EventBlockSize = 2048;
constexpr uint32_t ReadChunkSize = 128 * EventBlockSize;

struct StreamCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};
using InputFile = std::unique_ptr<FILE, StreamCloser>;

// A file must not be added to the archive it would be written into, nor the files its
// replacement works with beside it.
bool IsArchiveBeingCreated(FILE* file, const ArchiveWriter* writer) {
  platform::FolderIdentity fileIdentity;
  return writer != nullptr && platform::GetStreamIdentity(file, &fileIdentity) &&
         writer->WritesInto(fileIdentity);
}

// Nor to the archive at the archive path, which every route but Direct rewrites and a
// Direct one replaces, nor its lock, journal or temporary files.
bool IsArchiveToRewrite(FILE* file, const std::string& path, const std::string& archivePath) {
  platform::FolderIdentity fileIdentity, archiveIdentity;
  if (archivePath.empty()) return false;
  if (platform::GetStreamIdentity(file, &fileIdentity) &&
      platform::GetFileIdentity(archivePath, &archiveIdentity) && fileIdentity == archiveIdentity)
    return true;
  return platform::IsArchiveOrItsRewriteFile(path, archivePath);
}

// The CRC-32 of the whole file, read from its start; the file is then back at its start.
uint32_t FileCrc(FILE* file) {
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[ReadChunkSize]);
  uint32_t crc = 0;
  size_t got;
  while ((got = fread(chunk.get(), 1, ReadChunkSize, file)) > 0) crc = DataCrc(crc, chunk.get(), got);
  rewind(file);
  return crc;
}

}  // namespace

int32_t AddOperations::AddOneFile(const Operation& op, const std::string& path,
                                  size_t basePrefixLength, const std::string& comment) {
  Progress::Scope scope(op.progress);
  RequireSession(op);
  std::string password = op.settings.password;
  platform::WipeOnExit wipePassword(password);
  const bool preservePaths = op.settings.preservePaths;

  platform::FoundFile info;
  const bool described = op.settings.storeLinks ? platform::GetLinkInfo(path, &info)
                                              : platform::GetFileInfo(path, &info);
  if (!described || info.isFolder) return -1;
  if (info.isLink) return AddOneLink(op, path, basePrefixLength, comment, info);
  InputFile file(platform::OpenRead(path));
  if (!file) return -1;
  if (IsArchiveBeingCreated(file.get(), op.session.Writer())) return 0;
  if (IsArchiveToRewrite(file.get(), path, op.session.Path())) return 0;
  setvbuf(file.get(), nullptr, _IONBF, 0);  // read in whole chunks, no second copy

  const uint64_t fileSize = info.size;
  if (!op.progress.HasTotal()) op.progress.Start(fileSize);

  const std::string name = EntryNameForFile(path, basePrefixLength, preservePaths);
  NewEntry entry;
  if (!PreprocessFoundFile(op, name, info, comment, &entry)) return 0;
  entry.expectedSize = fileSize;
  // An encrypted entry's check byte comes before its data: the CRC-32 of a first read.
  if (!password.empty()) {
    entry.dataCrc = FileCrc(file.get());
    entry.crcKnown = true;
  }

  // The route is chosen once the host has agreed to the file, so that a skipped or unreadable
  // file leaves the session as it was.
  uint64_t written = 0;  // bytes handed to the writer
  AddEntry(op, password, entry, [&](const RouteState& route) {
    ArchiveWriter* expecting = RouteWriter(op, route);
    if (op.settings.compressAhead != nullptr && expecting != nullptr)
      expecting->ExpectEntryData(op.settings.compressAhead->Take(path, op.settings.compressionLevel));
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[ReadChunkSize]);
    uint64_t fileDone = 0;
    int32_t stop = 0;
    for (;;) {
      size_t got = fread(chunk.get(), 1, ReadChunkSize, file.get());
      if (got == 0) return true;  // the end, or a read failure, which ends the data the same way
      // Without a handler the events cost nothing, so the chunk goes to the writer whole.
      uint32_t step = op.events.HasHandlers() ? EventBlockSize : ReadChunkSize;
      for (size_t offset = 0; offset < got; offset += step) {
        uint32_t block = static_cast<uint32_t>(std::min<size_t>(step, got - offset));
        ArchiveWriter* writer = RouteWriter(op, route);
        if (writer == nullptr || writer->WriteEntryData(chunk.get() + offset, block) != Ok)
          return false;
        fileDone += block;
        written = fileDone;
        op.progress.Add(block);
        if (step != EventBlockSize) continue;
        op.events.FireProgress(entry.name, ProgressPercent(fileDone, fileSize), stop);
        if (stop != 0) return true;  // the entry keeps what was read so far
      }
    }
  }, [&](const RouteState& route) {
    // The bytes that the first writing took, read again from the start.
    rewind(file.get());
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[ReadChunkSize]);
    for (uint64_t left = written; left > 0;) {
      size_t got = fread(chunk.get(), 1, std::min<uint64_t>(left, ReadChunkSize), file.get());
      if (got == 0) return true;
      ArchiveWriter* writer = RouteWriter(op, route);
      if (writer == nullptr ||
          writer->WriteEntryData(chunk.get(), static_cast<uint32_t>(got)) != Ok)
        return false;
      left -= got;
    }
    return true;
  });
  return 0;
}

int32_t AddOperations::AddOneLink(const Operation& op, const std::string& path,
                                  size_t basePrefixLength, const std::string& comment,
                                  const platform::FoundFile& info) {
  Progress::Scope scope(op.progress);
  std::string target;
  if (!platform::ReadLinkTarget(path, &target)) return -1;
  const uint32_t size = static_cast<uint32_t>(target.size());
  if (!op.progress.HasTotal()) op.progress.Start(size);
  const std::string name = EntryNameForFile(path, basePrefixLength, op.settings.preservePaths);
  NewEntry entry;
  if (!PreprocessFoundFile(op, name, info, comment, &entry)) return 0;
  entry.dataCrc = DataCrc(0, target.data(), size);
  entry.crcKnown = true;
  // The link's target is its data, as every Unix archiver stores it; held in memory, it can
  // be written again, stored, when deflate would enlarge it.
  auto writeTarget = [&](const RouteState& route) {
    ArchiveWriter* writer = RouteWriter(op, route);
    return writer != nullptr && writer->WriteEntryData(target.data(), size) == Ok;
  };
  AddEntry(op, op.settings.password, entry, [&](const RouteState& route) {
    if (!writeTarget(route)) return false;
    op.progress.Add(size);
    int32_t stop = 0;
    op.events.FireProgress(entry.name, 100, stop);
    return true;
  }, writeTarget);
  return 0;
}

bool AddOperations::PreprocessFoundFile(const Operation& op, const std::string& name,
                                        const platform::FoundFile& info,
                                        const std::string& comment, NewEntry* entry) {
  std::string entryName = name;
  const Date offered = CalendarTimeToDate(info.lastWrite);
  Date date = offered;
  int32_t attributes = static_cast<int32_t>(info.attributes);
  std::string entryComment = comment;
  int32_t cancel = 0;
  op.events.FireZipPreprocessFile(entryName, date, attributes, entryComment, cancel);
  if (cancel != 0) return false;
  *entry = DescribeNewEntry(std::move(entryName), date, attributes, std::move(entryComment));
  AddUnixFields(info, date == offered, date, entry);
  return true;
}

// A folder entry for a folder found on disk: no data, the folder's attribute word, its time
// and, on Unix, its mode and exact time as files get them.
int32_t AddOperations::AddFolderEntry(const Operation& op, const std::string& name,
                                      const platform::FoundFile& folder,
                                      const std::string& comment) {
  RequireSession(op);
  const Date date = CalendarTimeToDate(folder.lastWrite);
  NewEntry entry =
      DescribeNewEntry(name, date, static_cast<int32_t>(folder.attributes), comment);
  AddUnixFields(folder, true, date, &entry);
  AddEntry(op, op.settings.password, entry, [](const RouteState&) { return true; });
  return 0;
}

}  // namespace kolvane
