// TestFile: decodes one entry and throws the data away, reporting progress with Status after
// every block, so that the host learns whether the entry reads back intact.
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"
#include "operations/progress.h"
#include "platform/platform.h"

namespace kolvane {

int32_t ExtractOperations::TestFile(CKolvaneCtrl& control, const Text& filename) {
  const std::string name = platform::TextToAnsi(filename);
  FoundEntry entry;
  if (!BeginEntryRead(control, name, &entry)) return 0;

  EntryBlocks blocks(control.m_reader, control.HasEventHandlers());
  const char* block = nullptr;
  int32_t cancel = 0;
  uint64_t done = 0;
  int32_t read;
  while ((read = blocks.Next(control.m_reader, &block)) > 0) {
    done += static_cast<uint64_t>(read);
    if (!control.HasEventHandlers()) continue;
    control.FireStatus(name, ProgressPercent(done, entry.info.uncompressedSize), cancel);
    if (cancel != 0) break;
  }
  return FinishEntryData(control, read, cancel != 0, done, entry.info);
}

int32_t CKolvaneCtrl::TestFile(const Text& filename) {
  return ExtractOperations::TestFile(*this, filename);
}

}  // namespace kolvane
