// Opens arbitrary bytes as an archive, walks every entry, looks each one up by name and reads
// all data without a password and with one.
#include <cstddef>
#include <cstdint>
#include <cstdio>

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
  char name[257];
  unsigned char extra[64];
  char comment[64];
  if (GetCurrentEntryInfo(reader, &info, name, sizeof name - 1, extra, sizeof extra, comment,
                          sizeof comment) == Ok) {
    name[sizeof name - 1] = '\0';
    int32_t counter = 0;
    LocateEntry(reader, name, 0, &counter);
    LocateEntry(reader, name, 1, &counter);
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
    // Looking up the current entry's own name finds it at once, so the walk goes on from it.
    do {
      VisitCurrentEntry(reader);
    } while (GoToNextEntry(reader, nullptr) == Ok);
  }
  int32_t counter = 0;
  LocateEntry(reader, "no such entry", 0, &counter);  // the full scan, then the restore
  ArchiveReader::Close(reader);
  return 0;
}
