// OLE Automation dates: days since 30 December 1899, with the time of day as the fraction.
// Before that day the fraction still counts forward from midnight (-1.25 is 29 December
// 1899, 06:00). Valid from year 100 to year 9999.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kolvane/types.h"

namespace kolvane {

struct DateParts {
  int year = 1899;
  int month = 12;  // 1-12
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateParts&) const = default;
};

// Whole days of the first and the last valid day. A negative date's fraction counts forward,
// so every value after -657435 and before 2958466 is a time of a valid day.
inline constexpr double OleDateFirstDay = -657434.0;  // 0100-01-01
inline constexpr double OleDateLastDay = 2958465.0;   // 9999-12-31
inline bool IsOleDateInRange(double date) {
  return date > OleDateFirstDay - 1.0 && date < OleDateLastDay + 1.0;  // false for NaN
}

// nullopt when a part is out of range (no 31 February, years 100-9999).
std::optional<Date> OleDateFromParts(const DateParts& parts);
// To the nearest second; nullopt outside the valid range or for NaN.
std::optional<DateParts> PartsFromOleDate(Date date);

// "2001-06-15 14:30:20", or "2001-06-15" when the time is midnight.
std::optional<std::string> FormatOleDate(Date date);
// Reads "2001-06-15", "2001-06-15 14:30[:20]" (or with a T), "6/15/2001 [2:30[:20] [PM]]" and
// a time of day alone ("14:30:20", "2:30 PM", day 0). Surrounding blanks are allowed.
std::optional<Date> ParseOleDate(std::string_view text);

}  // namespace kolvane
