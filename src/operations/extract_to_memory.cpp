// ExtractToMemory: decodes one entry and hands it to the host block by block in DataIn,
// then once more with EndOfData set when the data ended intact or the host stopped it.
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"
#include "platform/platform.h"

namespace kolvane {

int32_t ExtractOperations::ExtractToMemory(CKolvaneCtrl& control, const Text& nameText) {
  const std::string name = platform::TextToAnsi(nameText);
  FoundEntry entry;
  if (!BeginEntryRead(control, name, &entry)) return 0;

  EntryBlocks blocks(control.m_reader, control.HasEventHandlers());
  int32_t cancel = 0;
  const EntryBlocks::Outcome read = blocks.Deliver(
      control.m_reader, [&](const char* block, uint32_t length, uint64_t before) {
        control.FireDataIn(name, static_cast<int32_t>(before), block, length, cancel, 0);
        return cancel == 0;
      });
  // The entry is judged before the final event, so EndOfData is never sent for damaged data.
  const int32_t result =
      FinishEntryData(control, read.lastRead, read.stopped, read.delivered, entry.info);
  if (result == 0)
    control.FireDataIn(name, static_cast<int32_t>(read.delivered), nullptr, 0, cancel, -1);
  return result;
}

int32_t CKolvaneCtrl::ExtractToMemory(const Text& name) {
  return ExtractOperations::ExtractToMemory(*this, name);
}

}  // namespace kolvane
