// OLE Automation dates (days since 30 December 1899, the time of day as the fraction) and
// the broken-down times of the archive engine and of the file system. The calendar is the
// proleptic Gregorian one; the range is 1 January 100 to 31 December 9999.
#pragma once

#include "archive/archive_types.h"
#include "kolvane/types.h"
#include "platform/file_system.h"

namespace kolvane {

// A calendar date and time of day (month 1-12): the same fields as a file's local time.
using CalendarTime = platform::LocalTime;

// The date of a valid calendar time; 0.0 (30 December 1899, midnight) when any field is out
// of range: year 100-9999, month 1-12, day within the month, hour 0-23, minute and second
// 0-59.
Date CalendarTimeToDate(const CalendarTime& time);

// Breaks a date down, rounded to the nearest second. A negative date counts its days back
// from 30 December 1899 and its fraction forward within the day, as automation does
// (-1.25 is 29 December 1899, 06:00). false, leaving *time alone, when the date is not a
// number or lies outside the range.
bool DateToCalendarTime(Date date, CalendarTime* time);

// File times (platform::LocalTime) are calendar times as they stand.
inline Date LocalTimeToDate(const platform::LocalTime& time) { return CalendarTimeToDate(time); }
inline bool DateToLocalTime(Date date, platform::LocalTime* time) {
  return DateToCalendarTime(date, time);
}

// The engine's EntryTime, whose month is 0-based and year the full year.
Date EntryTimeToDate(const EntryTime& time);
bool DateToEntryTime(Date date, EntryTime* time);

}  // namespace kolvane
