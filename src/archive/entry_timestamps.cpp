#include "archive/entry_timestamps.h"

#include "archive/extra_field.h"
#include "archive/zip_format.h"

namespace kolvane {

namespace {

constexpr uint8_t TimestampHasModification = 0x01;
constexpr uint16_t NtfsTimesTag = 0x0001;
constexpr size_t NtfsReservedSize = 4;
constexpr size_t NtfsTagHeaderSize = 4;
constexpr size_t NtfsTimesSize = 24;  // modification, access, creation
// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr uint64_t NtfsEpochOffset = 116444736000000000ull;

uint64_t GetU64(const unsigned char* p) {
  return uint64_t{zipformat::GetU32(p)} | (uint64_t{zipformat::GetU32(p + 4)} << 32);
}

bool NtfsModificationTime(const ExtraBlock& block, ExactTime* time) {
  // After 4 reserved bytes, tagged attributes; tag 1 holds the three FILETIMEs.
  size_t position = NtfsReservedSize;
  // The first test keeps the unsigned subtraction from wrapping when the position is past the
  // block's end.
  while (position <= block.size && block.size - position >= NtfsTagHeaderSize) {
    const uint16_t tag = zipformat::GetU16(block.data + position);
    const size_t size = zipformat::GetU16(block.data + position + 2);
    position += NtfsTagHeaderSize;
    if (size > block.size - position) return false;
    if (tag == NtfsTimesTag && size >= NtfsTimesSize) {
      const uint64_t ticks = GetU64(block.data + position);
      if (ticks == 0) return false;
      // The unsigned difference wraps for times before 1970 and the cast turns it negative: one
      // tick before the epoch gives -1.
      const int64_t sinceUnix = static_cast<int64_t>(ticks - NtfsEpochOffset);
      // Floor division keeps times before 1970 exact.
      int64_t seconds = sinceUnix / 10000000;
      int64_t rest = sinceUnix % 10000000;
      // For -1 tick the division gives 0 seconds and rest -1, which become -1 second and 9999999
      // ticks, or 999999900 ns.
      if (rest < 0) {
        rest += 10000000;
        seconds -= 1;
      }
      time->seconds = seconds;
      time->nanoseconds = static_cast<uint32_t>(rest * 100);
      return true;
    }
    position += size;
  }
  return false;
}

}  // namespace

bool FindExactModificationTime(const unsigned char* extra, size_t extraLength, ExactTime* time) {
  ExtraBlock block;
  if (FindExtraBlock(extra, extraLength, ExtraNtfsTimes, &block) &&
      block.size >= NtfsReservedSize && NtfsModificationTime(block, time))
    return true;
  if (FindExtraBlock(extra, extraLength, ExtraExtendedTimestamp, &block) && block.size >= 5 &&
      (block.data[0] & TimestampHasModification) != 0) {
    // An unsigned 32-bit count of seconds, which reaches 2106.
    time->seconds = zipformat::GetU32(block.data + 1);
    time->nanoseconds = 0;
    return true;
  }
  // The older Unix block (macOS wrote it for years): access then modification time, each an
  // unsigned 32-bit count of seconds, with uid and gid after them in the local header only.
  if (FindExtraBlock(extra, extraLength, ExtraOldUnix, &block) && block.size >= 8) {
    time->seconds = zipformat::GetU32(block.data + 4);
    time->nanoseconds = 0;
    return true;
  }
  return false;
}

void BuildTimestampBlock(int64_t utcSeconds, unsigned char block[TimestampBlockSize]) {
  if (utcSeconds > int64_t{UINT32_MAX}) utcSeconds = UINT32_MAX;
  if (utcSeconds < 0) utcSeconds = 0;
  zipformat::PutU16(block, ExtraExtendedTimestamp);
  // The size field leaves out the block's own header: 9 - 4 = 5.
  zipformat::PutU16(block + 2, TimestampBlockSize - ExtraBlockHeaderSize);
  block[4] = TimestampHasModification;
  zipformat::PutU32(block + 5, static_cast<uint32_t>(utcSeconds));
}

}  // namespace kolvane
