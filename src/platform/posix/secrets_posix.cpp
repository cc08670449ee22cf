// Keeping secrets out of memory dumps: wiping buffers and marking the process non-dumpable.
#include "platform/platform.h"

#include <string.h>
#include <sys/prctl.h>

namespace kolvane::platform {

void WipeSecret(void* bytes, size_t length) {
  if (bytes != nullptr && length > 0) explicit_bzero(bytes, length);
}

void WipeSecret(std::string& text) {
  // The whole buffer: an earlier, longer value may still lie beyond the current size.
  WipeSecret(text.data(), text.capacity());
  text.clear();
}

// POSIX keeps no per-user key for a library to seal with: a secret is never saved.
bool ProtectForUser(std::string_view, std::string*) { return false; }
bool UnprotectForUser(std::string_view, std::string*) { return false; }

bool MarkProcessUndumpable() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace kolvane::platform
