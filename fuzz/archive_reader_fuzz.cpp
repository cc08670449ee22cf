// Opens arbitrary bytes as an archive, walks every entry, looks each one up by name and reads
// all data without a password and with one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/read/archive_reader.h"

using namespace kolvane;

namespace {

void ReadEntryData(ArchiveReader* reader, const char* password) {
  if (OpenCurrentEntry(reader, password) != Ok) return;
  unsigned char block[4096];
  while (ReadCurrentEntry(reader, block, sizeof block) > 0) {
  }
  CloseCurrentEntry(reader);
}

void VisitCurrentEntry(ArchiveReader* reader) {
  EntryInfo info;
  unsigned char extra[64];
  char comment[64];
  if (GetCurrentEntryInfo(reader, &info, nullptr, 0, extra, sizeof extra, comment,
                          sizeof comment) == Ok) {
    // The whole name: a lookup of it finds the current entry (the first of its name in a
    // walk), so the walk goes on from there.
    std::vector<char> name(size_t{info.nameLength} + 1, '\0');
    if (GetCurrentEntryInfo(reader, nullptr, name.data(), info.nameLength, nullptr, 0, nullptr,
                            0) == Ok) {
      const uint64_t current = reader->currentIndex;
      int32_t counter = 0;
      LocateEntry(reader, name.data(), 0, &counter);
      LocateEntry(reader, name.data(), 1, &counter);
      if (reader->currentIndex != current) std::abort();
    }
  }
  ReadEntryData(reader, nullptr);
  ReadEntryData(reader, "password");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return 0;
  if (fwrite(data, 1, size, stream) != size || fflush(stream) != 0) {
    fclose(stream);
    return 0;
  }
  ArchiveReader* reader = ArchiveReader::OpenStream(stream);
  if (reader == nullptr) return 0;

  char comment[128];
  GetGlobalComment(reader, comment, sizeof comment);
  if (GoToFirstEntry(reader) == Ok) {
    do {
      VisitCurrentEntry(reader);
    } while (GoToNextEntry(reader, nullptr) == Ok);
  }
  int32_t counter = 0;
  LocateEntry(reader, "no such entry", 0, &counter);  // the full scan, then the restore
  ArchiveReader::Close(reader);
  return 0;
}
