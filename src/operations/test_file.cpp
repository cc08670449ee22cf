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
  const EntryBlocks::Outcome read = blocks.Deliver(
      control.m_reader, [&](const char*, uint32_t length, uint64_t before) {
        if (!control.HasEventHandlers()) return true;
        int32_t cancel = 0;
        control.FireStatus(name, ProgressPercent(before + length, entry.info.uncompressedSize),
                           cancel);
        return cancel == 0;
      });
  return FinishEntryData(control, read.lastRead, read.stopped, read.delivered, entry.info);
}

int32_t CKolvaneCtrl::TestFile(const Text& filename) {
  return ExtractOperations::TestFile(*this, filename);
}

}  // namespace kolvane
