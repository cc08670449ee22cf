/*
 * Converts dates between calendar parts, a day count and text. Parsing runs a Scanner over the
 * string to fill the parts and leaves the calendar check to OleDateFromParts; formatting goes the
 * other way through PartsFromOleDate. Both conversions count whole days from OleEpoch and treat
 * the time of day as a distance away from zero, so a change to the sign rule in one must be
 * matched in the other. Input that cannot be converted gives nullopt.
 */
#include "kolvane/date_conversion.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kolvane {

namespace {

namespace chrono = std::chrono;

// The proleptic Gregorian calendar is <chrono>'s civil calendar; an OLE date counts days from
// its epoch.
constexpr chrono::sys_days OleEpoch{chrono::year{1899} / chrono::December / 30};

// A small cursor over ASCII text for the date forms.
struct Scanner {
  std::string_view text;
  // Index of the next unread character. It never passes text.size(), which the unsigned
  // subtraction in TakeWordIgnoringCase relies on.
  size_t at = 0;

  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool Done() const { return at == text.size(); }
  bool Take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // 1 to maxDigits decimal digits.
  std::optional<int> Number(size_t maxDigits) {
    size_t start = at;
    int value = 0;
    // Stops at maxDigits even when more digits follow, and the caller's next Take then rejects the
    // text: Number(2) on "123:" reads 12, and Take(':') meets the 3. The limit, at most 4 in this
    // code, also keeps value from overflowing.
    while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start) return std::nullopt;
    return value;
  }
  bool TakeWordIgnoringCase(std::string_view word) {
    // The word must be passed in upper case, because only the scanned text is folded. A mismatch
    // leaves the cursor where it was, so the caller can try another word.
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char c = text[at + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    at += word.size();
    return true;
  }
};

// h:mm[:ss] with an optional AM/PM. false when the text there is not a time.
bool ScanTime(Scanner& scan, CalendarTime* parts) {
  auto hour = scan.Number(2);
  if (!hour || !scan.Take(':')) return false;
  auto minute = scan.Number(2);
  if (!minute) return false;
  int second = 0;
  if (scan.Take(':')) {
    auto s = scan.Number(2);
    if (!s) return false;
    second = *s;
  }
  scan.SkipBlanks();
  int h = *hour;
  if (scan.TakeWordIgnoringCase("AM")) {
    if (h < 1 || h > 12) return false;
    // 12:30 AM is half past midnight, so hour 12 becomes 0.
    h = h == 12 ? 0 : h;
  } else if (scan.TakeWordIgnoringCase("PM")) {
    if (h < 1 || h > 12) return false;
    // 2:30 PM becomes 14:30, while 12:30 PM keeps its hour.
    h = h == 12 ? 12 : h + 12;
  }
  if (h > 23 || *minute > 59 || second > 59) return false;
  // The parts are written only after every check has passed, so a false result leaves them
  // unchanged, though the cursor may have moved.
  parts->hour = h;
  parts->minute = *minute;
  parts->second = second;
  return true;
}

}  // namespace

std::optional<Date> OleDateFromParts(const CalendarTime& p) {
  // These checks come before the casts below, so no negative month or day is turned into a large
  // unsigned number.
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > 31 || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59)
    return std::nullopt;
  const chrono::year_month_day civil{chrono::year{p.year},
                                     chrono::month{static_cast<unsigned>(p.month)},
                                     chrono::day{static_cast<unsigned>(p.day)}};
  if (!civil.ok()) return std::nullopt;  // no 31 April, no 29 February outside leap years
  const double days = static_cast<double>((chrono::sys_days{civil} - OleEpoch).count());
  const double time = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
  // Before the epoch the time is subtracted: 29 December 1899, 06:00 has days -1 and time 0.25,
  // which gives -1.25.
  return days >= 0 ? days + time : days - time;
}

std::optional<CalendarTime> PartsFromOleDate(Date date) {
  if (!IsOleDateInRange(date)) return std::nullopt;
  // Truncation toward zero, not floor, splits off the day: -1.25 gives day -1 and 0.25 of a day,
  // 21600 seconds or 06:00. Floor would give day -2.
  long days = static_cast<long>(std::trunc(date));
  long seconds = std::lround(std::fabs(date - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {  // rounded up to the next midnight
    seconds -= 86400;
    // Adding a day is right on both sides of the epoch: -1.999999 is day -1 with 86400 rounded
    // seconds, so it becomes midnight of day 0.
    days += 1;
  }
  const chrono::year_month_day civil{OleEpoch + chrono::days{days}};
  CalendarTime parts;
  parts.year = static_cast<int>(civil.year());
  parts.month = static_cast<int>(static_cast<unsigned>(civil.month()));
  parts.day = static_cast<int>(static_cast<unsigned>(civil.day()));
  if (parts.year > 9999) return std::nullopt;  // the last day's midnight, rounded up
  parts.hour = static_cast<int>(seconds / 3600);
  parts.minute = static_cast<int>(seconds / 60 % 60);
  parts.second = static_cast<int>(seconds % 60);
  return parts;
}

std::optional<std::string> FormatOleDate(Date date) {
  auto parts = PartsFromOleDate(date);
  if (!parts) return std::nullopt;
  char buffer[32];
  // The test sees rounded parts, so a time less than half a second after midnight also prints as a
  // date alone.
  if (parts->hour == 0 && parts->minute == 0 && parts->second == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts->year, parts->month, parts->day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts->year,
                  parts->month, parts->day, parts->hour, parts->minute, parts->second);
  }
  return std::string(buffer);
}

std::optional<Date> ParseOleDate(std::string_view text) {
  Scanner scan{text};
  scan.SkipBlanks();
  CalendarTime parts{1899, 12, 30};  // day 0, which a time of day alone keeps
  const size_t start = scan.at;
  // This number may turn out to be a year, a month or an hour; the character after it decides
  // which.
  auto first = scan.Number(4);
  if (!first) return std::nullopt;
  if (scan.Take('-')) {  // ISO: year-month-day
    auto month = scan.Number(2);
    if (!month || !scan.Take('-')) return std::nullopt;
    auto day = scan.Number(2);
    if (!day) return std::nullopt;
    parts.year = *first, parts.month = *month, parts.day = *day;
    if (!scan.Take('T')) scan.SkipBlanks();
    if (!scan.Done() && !ScanTime(scan, &parts)) return std::nullopt;
  } else if (scan.Take('/')) {  // U.S.: month/day/year
    auto day = scan.Number(2);
    if (!day || !scan.Take('/')) return std::nullopt;
    auto year = scan.Number(4);
    if (!year) return std::nullopt;
    // No century is assumed for a short year: "6/15/01" gives year 1, which OleDateFromParts
    // refuses.
    parts.year = *year, parts.month = *first, parts.day = *day;
    scan.SkipBlanks();
    if (!scan.Done() && !ScanTime(scan, &parts)) return std::nullopt;
  } else {  // a time of day alone
    // The hour has already been consumed as the first number, so the cursor goes back: for
    // "14:30:20" ScanTime must see the 14 again.
    scan.at = start;
    if (!ScanTime(scan, &parts)) return std::nullopt;
  }
  scan.SkipBlanks();
  if (!scan.Done()) return std::nullopt;
  return OleDateFromParts(parts);
}

}  // namespace kolvane
