// The calendar arithmetic is the automation layer's; this file maps the control's time
// records onto it.
#include "control/ole_date.h"

#include <cstdint>

#include "automation/ole_date.h"

namespace kolvane {

namespace {

// Unsigned engine fields that do not fit an int are out of range anyway.
int Narrow(uint32_t value) { return value > 100000 ? 100000 : static_cast<int>(value); }

}  // namespace

Date CalendarTimeToDate(const CalendarTime& t) {
  return OleDateFromParts({t.year, t.month, t.day, t.hour, t.minute, t.second}).value_or(0.0);
}

bool DateToCalendarTime(Date date, CalendarTime* time) {
  const std::optional<DateParts> parts = PartsFromOleDate(date);
  if (!parts) return false;
  time->year = parts->year;
  time->month = parts->month;
  time->day = parts->day;
  time->hour = parts->hour;
  time->minute = parts->minute;
  time->second = parts->second;
  return true;
}

Date EntryTimeToDate(const EntryTime& e) {
  CalendarTime t;
  t.year = Narrow(e.year);
  t.month = Narrow(e.month) + 1;
  t.day = Narrow(e.day);
  t.hour = Narrow(e.hour);
  t.minute = Narrow(e.minute);
  t.second = Narrow(e.second);
  return CalendarTimeToDate(t);
}

bool DateToEntryTime(Date date, EntryTime* time) {
  CalendarTime t;
  if (!DateToCalendarTime(date, &t)) return false;
  time->year = static_cast<uint32_t>(t.year);
  time->month = static_cast<uint32_t>(t.month - 1);
  time->day = static_cast<uint32_t>(t.day);
  time->hour = static_cast<uint32_t>(t.hour);
  time->minute = static_cast<uint32_t>(t.minute);
  time->second = static_cast<uint32_t>(t.second);
  return true;
}

}  // namespace kolvane
