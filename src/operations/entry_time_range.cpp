// Entry times limited to what a DOS date and time can hold.
#include "operations/add_rules.h"

namespace kolvane {

EntryTime ClampToDosRange(const EntryTime& time, bool valid) {
  EntryTime earliest;  // 1 January 1980, 00:00:00
  earliest.day = 1;
  earliest.month = 0;
  earliest.year = 1980;
  if (!valid || time.year < 1980) return earliest;
  if (time.year > 2107) {
    EntryTime latest;
    latest.second = 58;
    latest.minute = 59;
    latest.hour = 23;
    latest.day = 31;
    latest.month = 11;
    latest.year = 2107;
    return latest;
  }
  return time;
}

}  // namespace kolvane
