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
  const char* block = nullptr;
  int32_t cancel = 0;
  uint64_t done = 0;
  int32_t read;
  while ((read = blocks.Next(control.m_reader, &block)) > 0) {
    control.FireDataIn(name, static_cast<int32_t>(done), block, static_cast<uint32_t>(read),
                       cancel, 0);
    done += static_cast<uint64_t>(read);
    if (cancel != 0) break;
  }
  // The entry is judged before the final event, so EndOfData is never sent for damaged data.
  const int32_t result = FinishEntryData(control, read, cancel != 0, done, entry.info);
  if (result == 0) control.FireDataIn(name, static_cast<int32_t>(done), nullptr, 0, cancel, -1);
  return result;
}

int32_t CKolvaneCtrl::ExtractToMemory(const Text& name) {
  return ExtractOperations::ExtractToMemory(*this, name);
}

}  // namespace kolvane
