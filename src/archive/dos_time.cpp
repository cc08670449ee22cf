// DOS date and time packing: time in the low 16 bits (seconds/2, minutes, hours), date in the
// high 16 bits (day, month 1-12, years since 1980).
#include "archive/archive_types.h"

namespace kolvane {

EntryTime DosDateToEntryTime(uint32_t t) {
  EntryTime time;
  time.second = (t & 0x1f) * 2;
  time.minute = (t >> 5) & 0x3f;
  time.hour = (t >> 11) & 0x1f;
  time.day = (t >> 16) & 0x1f;
  time.month = ((t >> 21) & 0x0f) - 1;  // a stored month of 0 wraps, as readers expect
  time.year = ((t >> 25) & 0x7f) + 1980;
  return time;
}

EntryTime DosDateToFileTime(uint32_t t) {
  if ((t >> 16) != 0) return DosDateToEntryTime(t);
  EntryTime epoch;
  epoch.day = 1;
  epoch.year = 1980;
  return epoch;
}

uint32_t EntryTimeToDosDate(const EntryTime& time) {
  // The year may be full (2004) or counted from 1900 (104).
  uint32_t years = time.year;
  if (years >= 1980)
    years -= 1980;
  else if (years > 80)
    years -= 80;
  uint32_t date = time.day + 32 * (time.month + 1) + 512 * years;
  uint32_t clock = time.second / 2 + 32 * time.minute + 2048 * time.hour;
  return (date << 16) | clock;  // no clipping: out-of-range fields spill over
}

}  // namespace kolvane
