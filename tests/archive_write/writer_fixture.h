// Writing archives from a list of entries and reading them back, for the writer's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/write/archive_writer.h"

namespace kolvane::testing {

// 15 March 2004, 13:45:58.
inline CalendarTime SampleTime() {
  CalendarTime time;
  time.year = 2004;
  time.month = 3;
  time.day = 15;
  time.hour = 13;
  time.minute = 45;
  time.second = 58;
  return time;
}

struct PlannedEntry {
  std::string name;
  std::string data;
  const char* comment = nullptr;
  int32_t method = 8;
  int32_t level = 6;
  uint32_t externalAttributes = 0x20;
};

// What happened to each entry, and to Close.
struct WriteOutcome {
  std::vector<ArchiveResult> entries;  // first failure of open, writes and close; Ok if none
  ArchiveResult close = Ok;
};

// Writes the entries in order, feeding data in blocks of `blockSize`.
WriteOutcome WriteArchive(const std::string& path, const std::vector<PlannedEntry>& entries,
                          const char* archiveComment, uint32_t blockSize = 5000);
// Adds one entry to an open writer; the first failure of open, writes and close.
ArchiveResult AddEntry(ArchiveWriter* writer, const PlannedEntry& entry, uint32_t blockSize = 5000);

struct ReadBackEntry {
  std::string name;
  std::string comment;
  EntryInfo info;
  std::string data;
  int32_t lastRead = 0;     // 0 when the data ended normally
  ArchiveResult close = Ok;  // CloseCurrentEntry: Ok when the CRC-32 matched
};
struct ReadBackArchive {
  bool opened = false;
  std::string comment;
  uint32_t entryCount = 0;
  std::vector<ReadBackEntry> entries;
};
// Opens the archive with ArchiveReader and reads every entry.
ReadBackArchive ReadBack(const std::string& path);

uint32_t Crc32Of(const std::string& data);

}  // namespace kolvane::testing
