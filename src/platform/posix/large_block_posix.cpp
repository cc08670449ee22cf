// Large buffers on POSIX: blocks of 2 MiB and more are aligned to the large page size and
// marked for large pages, so that reading an archive's directory of tens of megabytes into
// one costs a few dozen page faults rather than tens of thousands.
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

#include "platform/platform.h"

namespace kolvane::platform {

namespace {

constexpr size_t LargePage = size_t{2} << 20;

}  // namespace

void LargeBlockFree::operator()(unsigned char* block) const { std::free(block); }

LargeBlock AllocateLargeBlock(size_t length) {
  if (length < LargePage) return LargeBlock(static_cast<unsigned char*>(std::malloc(length + 1)));
  if (length > SIZE_MAX - LargePage) return nullptr;
  const size_t rounded = (length + LargePage) / LargePage * LargePage;
  void* block = std::aligned_alloc(LargePage, rounded);
  if (block == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no large pages the block is used as it is.
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return LargeBlock(static_cast<unsigned char*>(block));
}

}  // namespace kolvane::platform
