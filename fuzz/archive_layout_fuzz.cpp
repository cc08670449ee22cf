// Reads the layout of arbitrary bytes as the rewriting operations do before they change an
// archive: every local header, as a copy reads them, and only those near the directory, as
// growing in place reads them. Whatever both accept, the entries that growing does not read
// must end before the directory, where it writes, and their bounds must not exceed the read
// ones; an archive a copy accepts, growing accepts too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "archive/write/archive_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return 0;
  if (fwrite(data, 1, size, stream) == size && fflush(stream) == 0) {
    kolvane::ArchiveLayout every;
    const bool everyRead = kolvane::ReadArchiveLayout(stream, &every) == kolvane::Ok;
    if (everyRead) kolvane::ArchiveComment(every);
    kolvane::ArchiveLayout near;
    const bool nearRead = kolvane::ReadArchiveLayout(stream, &near,
                                                     kolvane::LocalHeaders::NearDirectory) ==
                          kolvane::Ok;
    if (everyRead && !nearRead) std::abort();
    if (everyRead && nearRead) {
      if (near.entries.size() != every.entries.size() ||
          near.directoryStart != every.directoryStart)
        std::abort();
      for (size_t i = 0; i < every.entries.size(); ++i) {
        if (every.entries[i].localEnd > every.directoryStart ||
            near.entries[i].localStart != every.entries[i].localStart ||
            near.entries[i].localEnd > every.entries[i].localEnd)
          std::abort();
      }
    }
  }
  fclose(stream);
  return 0;
}
