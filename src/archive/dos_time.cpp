// DOS date and time packing: time in the low 16 bits (seconds/2, minutes, hours), date in the
// high 16 bits (day, month 1-12, years since 1980).
#include "archive/archive_types.h"

namespace kolvane {

CalendarTime DosDateToEntryTime(uint32_t t) {
  CalendarTime time;
  time.second = static_cast<int>((t & 0x1f) * 2);
  time.minute = static_cast<int>((t >> 5) & 0x3f);
  time.hour = static_cast<int>((t >> 11) & 0x1f);
  time.day = static_cast<int>((t >> 16) & 0x1f);
  time.month = static_cast<int>((t >> 21) & 0x0f);  // 0 stays 0: no valid date, as readers expect
  time.year = static_cast<int>(((t >> 25) & 0x7f) + 1980);
  return time;
}

CalendarTime DosDateToFileTime(uint32_t t) {
  if ((t >> 16) != 0) return DosDateToEntryTime(t);
  return CalendarTime{};  // the DOS epoch
}

uint32_t EntryTimeToDosDate(const CalendarTime& time) {
  uint32_t years = static_cast<uint32_t>(time.year);
  if (years >= 1980)
    years -= 1980;
  else if (years > 80)
    years -= 80;
  const uint32_t date = static_cast<uint32_t>(time.day) + 32 * static_cast<uint32_t>(time.month) +
                        512 * years;
  const uint32_t clock = static_cast<uint32_t>(time.second) / 2 +
                         32 * static_cast<uint32_t>(time.minute) +
                         2048 * static_cast<uint32_t>(time.hour);
  return (date << 16) | clock;  // no clipping: out-of-range fields spill over
}

}  // namespace kolvane
