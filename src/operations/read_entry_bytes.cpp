// ReadEntryBytes: one entry's data straight to a host's sink, byte-exact and never staged.
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"

namespace kolvane {

int32_t ExtractOperations::ReadEntryBytes(CKolvaneCtrl& control, const std::string& name,
                                          const std::function<bool(const char*, size_t)>& sink) {
  FoundEntry entry;
  if (!BeginEntryRead(control, name, &entry)) return 0;
  EntryBlocks blocks(control.m_reader, false);
  const EntryBlocks::Outcome read = blocks.Deliver(
      control.m_reader,
      [&](const char* block, uint32_t length, uint64_t) { return sink(block, length); });
  return FinishEntryData(control, read.lastRead, read.stopped, read.delivered, entry.info);
}

}  // namespace kolvane
