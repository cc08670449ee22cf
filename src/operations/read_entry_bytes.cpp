// ReadEntryBytes: one entry's data straight to a host's sink, byte-exact and never staged.
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"

namespace kolvane {

int32_t ExtractOperations::ReadEntryBytes(CKolvaneCtrl& control, const std::string& name,
                                          const std::function<bool(const char*, size_t)>& sink) {
  FoundEntry entry;
  if (!BeginEntryRead(control, name, &entry)) return 0;
  // No event is fired here, so false stands in for HasEventHandlers().
  EntryBlocks blocks(control.m_reader, false);
  const char* block = nullptr;
  bool stopped = false;
  uint64_t done = 0;
  int32_t read;
  while ((read = blocks.Next(control.m_reader, &block)) > 0) {
    // Counted first, so a block the sink refuses is still in the total.
    done += static_cast<uint32_t>(read);
    if (!sink(block, static_cast<size_t>(read))) {
      stopped = true;
      break;
    }
  }
  // After a stop, read is still positive; stopped makes the result 0 without judging size or CRC.
  return FinishEntryData(control, read, stopped, done, entry.info);
}

}  // namespace kolvane
