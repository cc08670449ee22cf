// Reads the layout of arbitrary bytes as the rewriting operations do before they change an
// archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/write/archive_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return 0;
  if (fwrite(data, 1, size, stream) == size && fflush(stream) == 0) {
    kolvane::ArchiveLayout layout;
    if (kolvane::ReadArchiveLayout(stream, &layout) == kolvane::Ok) kolvane::ArchiveComment(layout);
  }
  fclose(stream);
  return 0;
}
