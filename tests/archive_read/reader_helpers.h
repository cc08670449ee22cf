// Reading archives back through the reader in tests: whole entries, listings, and archives
// made by peer tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/read/archive_reader.h"
#include "support/test_files.h"

namespace kolvane::testing {

struct ReadOutcome {
  ArchiveResult open = Ok;
  int32_t lastRead = 0;  // 0 when the data ended normally, else the first negative result
  std::string data;
  ArchiveResult close = Ok;
};

// Opens the current entry, reads it in blocks of `blockSize` until 0 or an error, closes it.
ReadOutcome ReadCurrent(ArchiveReader* reader, const char* password, uint32_t blockSize = 2048);
// LocateEntry (case-sensitive) then ReadCurrent; open is EndOfList when not found.
ReadOutcome ReadNamed(ArchiveReader* reader, const std::string& name, const char* password);

struct ListedEntry {
  std::string name;
  EntryInfo info;
};
// Walks the directory from the first entry.
std::vector<ListedEntry> ListEntries(ArchiveReader* reader);

// Writes `bytes` to a new file in `dir` and opens it (nullptr when the reader refuses it).
ArchiveReader* OpenArchiveBytes(const TempDir& dir, const std::string& bytes);

// Closes the reader at the end of a scope.
struct ReaderCloser {
  ArchiveReader* reader;
  explicit ReaderCloser(ArchiveReader* opened) : reader(opened) {}
  ReaderCloser(const ReaderCloser&) = delete;
  ReaderCloser& operator=(const ReaderCloser&) = delete;
  ~ReaderCloser() {
    if (reader != nullptr) ArchiveReader::Close(reader);
  }
};

}  // namespace kolvane::testing
