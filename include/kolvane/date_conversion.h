// Dates (kolvane/types.h): days since 30 December 1899, with the time of day as the fraction.
// Before that day the fraction still counts forward from midnight (-1.25 is 29 December
// 1899, 06:00). Valid from year 100 to year 9999, in the proleptic Gregorian calendar. The
// one conversion between them and calendar times (a file's local time, an entry's DOS time),
// for the control and its hosts alike; CalendarTime is the component's one broken-down time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kolvane/types.h"
#include "platform/calendar_time.h"

namespace kolvane {

// Whole days of the first and the last valid day. A negative date's fraction counts forward,
// so every value after -657435 and before 2958466 is a time of a valid day.
inline constexpr double OleDateFirstDay = -657434.0;  // 0100-01-01
inline constexpr double OleDateLastDay = 2958465.0;   // 9999-12-31
inline bool IsOleDateInRange(double date) {
  return date > OleDateFirstDay - 1.0 && date < OleDateLastDay + 1.0;  // false for NaN
}

// nullopt when a part is out of range (no 31 February, years 100-9999).
std::optional<Date> OleDateFromParts(const CalendarTime& parts);
// To the nearest second; nullopt outside the valid range or for NaN.
std::optional<CalendarTime> PartsFromOleDate(Date date);

// The date of a valid calendar time; 0.0 (30 December 1899, midnight) when any field is out
// of range: year 100-9999, month 1-12, day within the month, hour 0-23, minute and second
// 0-59.
inline Date CalendarTimeToDate(const CalendarTime& time) {
  return OleDateFromParts(time).value_or(0.0);
}
// Breaks a date down, rounded to the nearest second. false, leaving *time alone, when the
// date is not a number or lies outside the range.
inline bool DateToCalendarTime(Date date, CalendarTime* time) {
  const std::optional<CalendarTime> parts = PartsFromOleDate(date);
  if (parts) *time = *parts;
  return parts.has_value();
}

// "2001-06-15 14:30:20", or "2001-06-15" when the time is midnight.
std::optional<std::string> FormatOleDate(Date date);
// Reads "2001-06-15", "2001-06-15 14:30[:20]" (or with a T), "6/15/2001 [2:30[:20] [PM]]" and
// a time of day alone ("14:30:20", "2:30 PM", day 0). Surrounding blanks are allowed.
std::optional<Date> ParseOleDate(std::string_view text);

}  // namespace kolvane
