/*
 * Builds archives from planned entries and reads them back, so that tests can compare the plan
 * with the file. WriteArchive sends each entry through AddEntry and goes on after a failed one, so
 * later entries show whether the writer recovered. ReadBack walks the directory and reads the data
 * without a password. Nothing is asserted here: failures come back in the returned structs.
 */
#include "archive_write/writer_fixture.h"

#include <zlib.h>

#include <algorithm>

#include "archive/read/archive_reader.h"

namespace kolvane::testing {

ArchiveResult AddEntry(ArchiveWriter* writer, const PlannedEntry& entry, uint32_t blockSize) {
  ArchiveResult result = writer->OpenEntry({.name = entry.name.c_str(),
                                            .time = SampleTime(),
                                            .externalAttributes = entry.externalAttributes,
                                            .comment = entry.comment,
                                            .method = entry.method,
                                            .level = entry.level});
  if (result != Ok) return result;
  // With blocks of 5000, 12000 bytes go out as 5000, 5000 and 2000; empty data makes no write
  // call. `blockSize` must not be 0, or the loop would never advance.
  for (size_t done = 0; done < entry.data.size() && result == Ok; done += blockSize) {
    size_t count = std::min<size_t>(blockSize, entry.data.size() - done);
    result = writer->WriteEntryData(entry.data.data() + done, static_cast<uint32_t>(count));
  }
  // The entry is closed even after a failed write, and the write's error takes precedence over the
  // close's.
  ArchiveResult closed = writer->CloseEntry();
  return result != Ok ? result : closed;
}

WriteOutcome WriteArchive(const std::string& path, const std::vector<PlannedEntry>& entries,
                          const char* archiveComment, uint32_t blockSize) {
  WriteOutcome outcome;
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  // `entries` stays empty here, so callers cannot index it.
  if (writer == nullptr) {
    outcome.close = IoError;
    return outcome;
  }
  for (const PlannedEntry& entry : entries) outcome.entries.push_back(AddEntry(writer, entry, blockSize));
  outcome.close = ArchiveWriter::Close(writer, archiveComment);
  return outcome;
}

ReadBackArchive ReadBack(const std::string& path) {
  ReadBackArchive archive;
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return archive;
  archive.opened = true;
  GlobalInfo global;
  if (GetGlobalInfo(reader, &global) == Ok) {
    archive.entryCount = global.entryCount;
    std::string comment(global.commentLength + 1, '\0');
    int32_t got = GetGlobalComment(reader, comment.data(), static_cast<uint32_t>(comment.size()));
    if (got >= 0) archive.comment.assign(comment.data(), static_cast<size_t>(got));
  }
  if (archive.entryCount > 0 && GoToFirstEntry(reader) == Ok) {
    // ZIP stores name and comment lengths in 16 bits, so 65536 bytes hold the longest of either,
    // and the buffers serve all entries.
    std::string name(65536, '\0');
    std::string comment(65536, '\0');
    do {
      ReadBackEntry entry;
      if (GetCurrentEntryInfo(reader, &entry.info, name.data(), 65536, nullptr, 0,
                              comment.data(), 65536) != Ok)
        break;
      entry.name.assign(name.data(), entry.info.nameLength);
      entry.comment.assign(comment.data(), entry.info.commentLength);
      if (OpenCurrentEntry(reader, nullptr) == Ok) {
        char block[4096];
        int32_t count;
        while ((count = ReadCurrentEntry(reader, block, sizeof block)) > 0)
          entry.data.append(block, static_cast<size_t>(count));
        // The loop ends on 0 or a negative error, and this keeps which one it was.
        entry.lastRead = count;
        entry.close = CloseCurrentEntry(reader);
      } else {
        // Stands for whatever error the open gave. The entry is still listed, with no data and
        // `lastRead` at 0, so `close` is what reveals the failure.
        entry.close = BadArchive;
      }
      archive.entries.push_back(entry);
    } while (GoToNextEntry(reader, nullptr) == Ok);
  }
  ArchiveReader::Close(reader);
  return archive;
}

uint32_t Crc32Of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace kolvane::testing
