// OLE Automation dates against the calendar times of entries (their DOS dates) and files.
#include "kolvane/date_conversion.h"

#include "archive/archive_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolvane {
namespace {

TEST(OleDate, KnownDosValueGivesExpectedDate) {
  // 14:30:20 is 52220 seconds into the day, and 52220 / 86400 = 0.604398148. The DOS seconds field
  // holds 10 for it because it counts in steps of two.
  Date date = CalendarTimeToDate(DosDateToEntryTime(0x2ACF73CA));  // 15 June 2001, 14:30:20
  EXPECT_NEAR(date, 37057.604398148, 5e-10);
}

// Zero marks a failed conversion, yet it is also the proper value of midnight on 30 December 1899
// (see ReferenceDates), so the result alone cannot tell the two apart.
TEST(OleDate, InvalidFieldsGiveZero) {
  struct Case {
    const char* what;
    uint32_t dos;
  };
  const Case cases[] = {
      {"DOS value 0: month 0, day 0", 0x00000000},
      {"seconds field 30 (60 seconds)", 0x2ACF73C0 | 30},
      {"minute 60", 0x2ACF0000 | (14u << 11) | (60u << 5)},
      {"hour 24", 0x2ACF0000 | (24u << 11)},
      {"month 13", (21u << 25 | 13u << 21 | 1u << 16)},
      {"30 February 2001", (21u << 25 | 2u << 21 | 30u << 16)},
      {"29 February 2001", (21u << 25 | 2u << 21 | 29u << 16)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalendarTimeToDate(DosDateToEntryTime(c.dos)), 0.0) << c.what;
}

TEST(OleDate, LeapDaysFollowTheGregorianRule) {
  EXPECT_NE(CalendarTimeToDate({2000, 2, 29, 0, 0, 0}), 0.0);  // divisible by 400
  EXPECT_EQ(CalendarTimeToDate({2100, 2, 29, 0, 0, 0}), 0.0);  // by 100, not by 400
  EXPECT_NE(CalendarTimeToDate({2024, 2, 29, 0, 0, 0}), 0.0);
  EXPECT_EQ(CalendarTimeToDate({10000, 1, 1, 0, 0, 0}), 0.0);  // beyond 9999
}

TEST(OleDate, ReferenceDates) {
  EXPECT_EQ(CalendarTimeToDate({1899, 12, 30, 0, 0, 0}), 0.0);
  EXPECT_EQ(CalendarTimeToDate({1900, 1, 1, 0, 0, 0}), 2.0);
  // Before day zero the time of day adds to the magnitude: 29 December is day -1 and 6:00 is 0.25,
  // which gives -1.25 and not -0.75.
  EXPECT_EQ(CalendarTimeToDate({1899, 12, 29, 6, 0, 0}), -1.25);
  EXPECT_EQ(CalendarTimeToDate({100, 1, 1, 0, 0, 0}), -657434.0);
  EXPECT_EQ(CalendarTimeToDate({9999, 12, 31, 0, 0, 0}), 2958465.0);
}

TEST(OleDate, BreakdownRoundsToTheSecondAndKeepsNegativeDatesInTheirDay) {
  CalendarTime t;
  ASSERT_TRUE(DateToCalendarTime(-1.25, &t));
  EXPECT_EQ(t.year, 1899);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 6);
  // 23:59:59.9 rounds into the next day.
  ASSERT_TRUE(DateToCalendarTime(37057.0 + 86399.9 / 86400, &t));
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 16);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
}

TEST(OleDate, RoundTripThroughTheDosDate) {
  CalendarTime time;
  // The literal falls just short of 52220 seconds (about 52219.99999), so cutting off the fraction
  // would give second 19, which a DOS date cannot hold.
  ASSERT_TRUE(DateToCalendarTime(37057.604398148, &time));
  EXPECT_EQ(time, (CalendarTime{2001, 6, 15, 14, 30, 20}));
  EXPECT_EQ(EntryTimeToDosDate(time), 0x2ACF73CAu);
  EXPECT_EQ(DosDateToEntryTime(0x2ACF73CA), time);
  EXPECT_NEAR(CalendarTimeToDate(time), 37057.604398148, 5e-10);
}

TEST(OleDate, DatesOutsideTheRangeDoNotBreakDown) {
  // Year 1 lies below the accepted range, which starts at year 100, so finding it unchanged in the
  // loop shows that a refused date leaves the year alone.
  CalendarTime t{1, 2, 3, 4, 5, 6};
  for (Date bad : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(), -657435.0, 2958466.0, 1e300}) {
    EXPECT_FALSE(DateToCalendarTime(bad, &t)) << bad;
    EXPECT_EQ(t.year, 1);
  }
  // The upper limit is the end of the last day: noon on 31 December 9999 still converts, while
  // 2958466.0, the next midnight, is refused.
  EXPECT_TRUE(DateToCalendarTime(2958465.5, &t));
  EXPECT_EQ(t.year, 9999);
}

}  // namespace
}  // namespace kolvane
