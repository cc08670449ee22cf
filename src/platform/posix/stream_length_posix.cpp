/*
 * Sets the length of the file under a stdio stream, flushing first so that buffered bytes cannot
 * land after the cut.
 */
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/platform.h"

namespace kolvane::platform {

bool TruncateStream(FILE* stream, uint64_t length) {
  if (FaultFires(FaultPoint::Truncate)) {
    errno = EIO;
    return false;
  }
  if (fflush(stream) != 0) return false;
  return ftruncate(fileno(stream), static_cast<off_t>(length)) == 0;
}

}  // namespace kolvane::platform
