// Exact entry times kept in the extra field, beside the DOS fields' two-second local time:
// the extended timestamp (Unix seconds, UTC) and the NTFS times (100 ns since 1601, UTC).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane {

// An exact UTC modification time.
struct ExactTime {
  int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC
  uint32_t nanoseconds = 0;
};

// The modification time of an extra field: its NTFS block when that holds one, otherwise its
// extended timestamp when that has the modification time, otherwise the older Unix block.
// false when none is there.
bool FindExactModificationTime(const unsigned char* extra, size_t extraLength, ExactTime* time);

// The extended-timestamp block with a modification time only (9 bytes: id, size, flags,
// seconds), as written in both headers. Times outside its unsigned 32-bit field are clamped to it.
inline constexpr size_t TimestampBlockSize = 9;
void BuildTimestampBlock(int64_t utcSeconds, unsigned char block[TimestampBlockSize]);

}  // namespace kolvane
