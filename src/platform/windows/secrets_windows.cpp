// Keeping secrets out of memory: wiping buffers. Whether Windows keeps crash dumps of a
// process is the machine's policy; a process has no switch of its own to refuse them.
#include <windows.h>

#include "platform/platform.h"

namespace kolvane::platform {

void WipeSecret(void* bytes, size_t length) {
  if (bytes != nullptr && length > 0) SecureZeroMemory(bytes, length);
}

void WipeSecret(std::string& text) {
  // The whole buffer: an earlier, longer value may still lie beyond the current size.
  WipeSecret(text.data(), text.capacity());
  text.clear();
}

bool MarkProcessUndumpable() { return false; }

}  // namespace kolvane::platform
