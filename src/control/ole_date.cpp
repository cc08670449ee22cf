// Day numbers follow the usual civil-from-days arithmetic on 400-year eras.
#include "control/ole_date.h"

#include <cmath>
#include <cstdint>

namespace kolvane {

namespace {

constexpr int MinYear = 100;
constexpr int MaxYear = 9999;
constexpr int64_t SecondsPerDay = 86400;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1 January 1970 to the given civil date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

const int64_t OleEpochDays = DaysFromCivil(1899, 12, 30);

bool IsValid(const CalendarTime& t) {
  return t.year >= MinYear && t.year <= MaxYear && t.month >= 1 && t.month <= 12 &&
         t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
         t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Unsigned engine fields that do not fit an int are out of range anyway.
int Narrow(uint32_t value) { return value > 100000 ? 100000 : static_cast<int>(value); }

}  // namespace

Date CalendarTimeToDate(const CalendarTime& t) {
  if (!IsValid(t)) return 0.0;
  double days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day) - OleEpochDays);
  double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / SecondsPerDay;
  // Before the epoch the days count back while the time of day still counts forward.
  return days < 0 ? days - fraction : days + fraction;
}

bool DateToCalendarTime(Date date, CalendarTime* time) {
  const double first = static_cast<double>(DaysFromCivil(MinYear, 1, 1) - OleEpochDays);
  const double last = static_cast<double>(DaysFromCivil(MaxYear, 12, 31) - OleEpochDays);
  if (!std::isfinite(date) || date <= first - 1.0 || date >= last + 1.0) return false;
  double wholeDays = std::trunc(date);
  int64_t seconds = std::llround(std::fabs(date - wholeDays) * SecondsPerDay);
  int64_t dayNumber = static_cast<int64_t>(wholeDays) + OleEpochDays;
  if (seconds >= SecondsPerDay) {  // rounded up into the next day
    seconds -= SecondsPerDay;
    ++dayNumber;
  }
  CalendarTime t;
  CivilFromDays(dayNumber, &t.year, &t.month, &t.day);
  if (t.year > MaxYear) return false;
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  *time = t;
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
