/*
 * Fills a buffer from the kernel's random source, calling getrandom again after short results and
 * interruptions until nothing is left to fill.
 */
#include "platform/platform.h"

#include <cerrno>
#include <sys/random.h>

namespace kolvane::platform {

bool FillRandom(void* buffer, size_t length) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t got = getrandom(bytes, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace kolvane::platform
