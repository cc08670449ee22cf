/*
 * Fills a buffer with random bytes from the system's preferred generator, chunk by chunk.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/platform.h"

namespace kolvane::platform {

bool FillRandom(void* buffer, size_t length) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    // The cap keeps a 64-bit length from losing its high bits in the 32-bit ULONG.
    const ULONG chunk = length > 0x10000000 ? 0x10000000 : static_cast<ULONG>(length);
    if (BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    bytes += chunk;
    length -= chunk;
  }
  return true;
}

}  // namespace kolvane::platform
