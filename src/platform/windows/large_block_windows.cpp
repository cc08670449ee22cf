// Large buffers on Windows: large pages there need a privilege that users do not have, so a
// large block is ordinary memory.
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"

namespace kolvane::platform {

void LargeBlockFree::operator()(unsigned char* block) const { std::free(block); }

LargeBlock AllocateLargeBlock(size_t length) {
  if (length == SIZE_MAX) return nullptr;
  return LargeBlock(static_cast<unsigned char*>(std::malloc(length + 1)));
}

}  // namespace kolvane::platform
