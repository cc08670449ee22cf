// The one broken-down time of the component: a file's local time, an entry's DOS date and
// time, the parts of an automation date.
#pragma once

namespace kolvane {

// A calendar date and time of day. month is 1-12 and year the full year; the defaults are the
// DOS epoch, 1 January 1980, 00:00:00. Fields out of their ranges are kept as given, for the
// conversions to judge.
struct CalendarTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CalendarTime&) const = default;
};

}  // namespace kolvane
