// Variant conversions as automation hosts expect them, OLE dates, and by-reference variants.
#include <gtest/gtest.h>

#include <cmath>

#include "kolvane/date_conversion.h"
#include "kolvane/scodes.h"
#include "kolvane/variant.h"

namespace kolvane {
namespace {

// Pins down how values change type, how OLE dates map to calendar parts and how stores through
// by-reference variants behave. The first test runs a table of ConversionCase rows through
// ChangeType, comparing the status and, on success, the value. The date test takes parts to a day
// number and back, then probes both ends of the range. The last test writes through references and
// looks at the variable behind them, then converts through one, which joins the two topics.
struct ConversionCase {
  Variant input;
  VarType target;
  Scode status;
  Variant expected;  // compared only when status is SOk
};

TEST(Conversions, Table) {
  const Date june15 = 37057.604398148148;  // 2001-06-15 14:30:20
  // Rounding to Long goes to the even neighbour on a tie, from text and from numbers alike: 2.5
  // gives 2, 3.5 gives 4 and -2.5 gives -2. Text that is no number is a type mismatch, whereas a
  // number that does not fit, such as 2147483648, is an overflow; a NaN value counts as overflow,
  // but the text "nan" as a mismatch. Failure messages give the row's index counted from 0, so a
  // row inserted in the middle renumbers those after it.
  const ConversionCase cases[] = {
      // Text to numbers: blanks around, signs, decimals rounded half to even.
      {Variant(u"5"), VarType::Long, SOk, Variant(5)},
      {Variant(u"  -12 "), VarType::Long, SOk, Variant(-12)},
      {Variant(u"+7"), VarType::Long, SOk, Variant(7)},
      {Variant(u"2.5"), VarType::Long, SOk, Variant(2)},
      {Variant(u"3.5"), VarType::Long, SOk, Variant(4)},
      {Variant(u"1e3"), VarType::Long, SOk, Variant(1000)},
      {Variant(u"abc"), VarType::Long, DispTypeMismatch, {}},
      {Variant(u""), VarType::Long, DispTypeMismatch, {}},
      {Variant(u"5x"), VarType::Long, DispTypeMismatch, {}},
      {Variant(u"nan"), VarType::Double, DispTypeMismatch, {}},
      {Variant(u"\u0665"), VarType::Long, DispTypeMismatch, {}},  // a non-ASCII digit
      {Variant(u"2147483648"), VarType::Long, DispOverflow, {}},
      {Variant(u"-2147483648"), VarType::Long, SOk, Variant(INT32_MIN)},
      {Variant(u"0.25"), VarType::Double, SOk, Variant(0.25)},
      // Booleans: -1 / 0, any non-zero number is true, words either case.
      {Variant(7), VarType::Boolean, SOk, Variant(true)},
      {Variant(0), VarType::Boolean, SOk, Variant(false)},
      {Variant(true), VarType::Long, SOk, Variant(-1)},
      {Variant(0.5), VarType::Boolean, SOk, Variant(true)},
      {Variant(u"true"), VarType::Boolean, SOk, Variant(true)},
      {Variant(u"FALSE"), VarType::Boolean, SOk, Variant(false)},
      {Variant(u"-1"), VarType::Boolean, SOk, Variant(true)},
      {Variant(u"yes"), VarType::Boolean, DispTypeMismatch, {}},
      {Variant(true), VarType::Text, SOk, Variant(u"True")},
      // Numbers to text and back.
      {Variant(42), VarType::Text, SOk, Variant(u"42")},
      {Variant(-1.5), VarType::Text, SOk, Variant(u"-1.5")},
      {Variant(0.1 + 0.2), VarType::Text, SOk, Variant(u"0.3")},  // 15 significant digits
      {Variant(1e20), VarType::Text, SOk, Variant(u"1E+20")},
      {Variant(3e9), VarType::Long, DispOverflow, {}},
      {Variant(std::nan("")), VarType::Long, DispOverflow, {}},
      {Variant(-2.5), VarType::Long, SOk, Variant(-2)},
      // Dates and text.
      {Variant::FromDate(june15), VarType::Text, SOk, Variant(u"2001-06-15 14:30:20")},
      {Variant::FromDate(37057.0), VarType::Text, SOk, Variant(u"2001-06-15")},
      {Variant::FromDate(-1.25), VarType::Text, SOk, Variant(u"1899-12-29 06:00:00")},
      {Variant(u"2001-06-15 14:30:20"), VarType::Date, SOk, Variant::FromDate(june15)},
      {Variant(u"6/15/2001 2:30:20 PM"), VarType::Date, SOk, Variant::FromDate(june15)},
      {Variant(u"2001-06-15T14:30:20"), VarType::Date, SOk, Variant::FromDate(june15)},
      {Variant(u"12:00 AM"), VarType::Date, SOk, Variant::FromDate(0.0)},
      {Variant(u"12:00:00 PM"), VarType::Date, SOk, Variant::FromDate(0.5)},
      {Variant(u"2001-02-29"), VarType::Date, DispTypeMismatch, {}},
      {Variant(u"13:00 PM"), VarType::Date, DispTypeMismatch, {}},
      {Variant(u"2001-06-15 24:00"), VarType::Date, DispTypeMismatch, {}},
      {Variant::FromDate(37057.75), VarType::Long, SOk, Variant(37058)},
      {Variant(37057), VarType::Date, SOk, Variant::FromDate(37057.0)},
      {Variant(1e7), VarType::Date, DispOverflow, {}},
      {Variant::FromDate(1e7), VarType::Text, DispOverflow, {}},
      // Empty converts to zero values; null to nothing but itself.
      {Variant(), VarType::Long, SOk, Variant(0)},
      {Variant(), VarType::Text, SOk, Variant(u"")},
      {Variant(), VarType::Boolean, SOk, Variant(false)},
      {Variant::Null(), VarType::Text, DispTypeMismatch, {}},
      {Variant::Null(), VarType::Long, DispTypeMismatch, {}},
      {Variant::Null(), VarType::Variant, SOk, Variant::Null()},
      {Variant(5), VarType::Null, DispTypeMismatch, {}},
      // A null string from a host is empty text.
      {Variant(static_cast<const char16_t*>(nullptr)), VarType::Text, SOk, Variant(u"")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ConversionCase& c = cases[i];
    Variant out;
    Scode status = ChangeType(c.input, c.target, &out);
    EXPECT_EQ(status, c.status) << "case " << i;
    // Both statuses must be successes: a row that expects a failure holds only an empty
    // placeholder, and an unexpected failure has already been reported above.
    if (status == SOk && c.status == SOk) {
      if (c.expected.type() == VarType::Date) {
        ASSERT_EQ(out.type(), VarType::Date) << "case " << i;
        // Dates are fractions of a day in floating point, so they are compared to within half a
        // second (0.5 / 86400 of a day), enough to tell neighbouring whole seconds apart.
        EXPECT_NEAR(out.dateValue(), c.expected.dateValue(), 0.5 / 86400) << "case " << i;
      } else {
        EXPECT_TRUE(out == c.expected) << "case " << i;
      }
    }
  }
}

// Day 0 is 1899-12-30. The whole part of a date counts days from there and the fraction is the
// time of day, taken without its sign. The samples therefore include both sides of day 0, the
// first and last valid years and a leap day.
TEST(OleDates, PartsRoundTripAcrossTheRangeAndRounding) {
  const CalendarTime samples[] = {{100, 1, 1, 0, 0, 0},     {1899, 12, 30, 0, 0, 0},
                               {1899, 12, 29, 6, 0, 0},  {1900, 2, 28, 23, 59, 59},
                               {2000, 2, 29, 12, 0, 1},  {2001, 6, 15, 14, 30, 20},
                               {9999, 12, 31, 23, 59, 59}};
  for (const CalendarTime& parts : samples) {
    auto date = OleDateFromParts(parts);
    ASSERT_TRUE(date.has_value()) << parts.year;
    auto back = PartsFromOleDate(*date);
    ASSERT_TRUE(back.has_value()) << parts.year;
    EXPECT_EQ(*back, parts) << parts.year << "-" << parts.month << "-" << parts.day;
  }
  // 1899-12-29 is day -1 and 06:00 is a quarter of a day, which is added to the magnitude: -1.25,
  // not -0.75.
  EXPECT_DOUBLE_EQ(*OleDateFromParts({1899, 12, 29, 6, 0, 0}), -1.25);
  EXPECT_DOUBLE_EQ(*OleDateFromParts({1900, 1, 1, 0, 0, 0}), 2.0);
  // Half a second before midnight rounds into the next day.
  EXPECT_EQ(*PartsFromOleDate(1.0 - 0.4 / 86400), (CalendarTime{1899, 12, 31, 0, 0, 0}));
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_FALSE(OleDateFromParts({1900, 2, 29, 0, 0, 0}).has_value());
  // Year 99 lies just below the first valid year, 100. It is refused and not read as 1999.
  EXPECT_FALSE(OleDateFromParts({99, 12, 31, 0, 0, 0}).has_value());
  EXPECT_FALSE(PartsFromOleDate(std::nan("")).has_value());
  EXPECT_FALSE(PartsFromOleDate(3e6).has_value());
  // The first day's times lie below its day number, as every negative date's do.
  EXPECT_EQ(*PartsFromOleDate(-657434.5), (CalendarTime{100, 1, 1, 12, 0, 0}));
  // -657434 is the first valid day, 0100-01-01, so the next whole number down is already out of
  // range, although -657434.5 is noon on that first day.
  EXPECT_FALSE(PartsFromOleDate(-657435.0).has_value());
  EXPECT_EQ(*PartsFromOleDate(2958465.5), (CalendarTime{9999, 12, 31, 12, 0, 0}));
  // A tenth of a second before the limit rounds up to midnight of day 2958466, the day after
  // 9999-12-31, so the range has to hold after rounding too.
  EXPECT_FALSE(PartsFromOleDate(2958466.0 - 0.1 / 86400).has_value());  // rounds past the end
}

// A reference stores into the variable it was made from, so the test checks cancel and block
// themselves after each Assign. Both must outlive their references.
TEST(ByReference, TypedReferencesKeepTheirTypeAndUntypedTakeAnything) {
  Variant cancel(0);
  Variant reference = Variant::Reference(&cancel);
  // A typed reference reports the type of its variable, not a type of its own.
  EXPECT_EQ(reference.type(), VarType::Long);
  EXPECT_EQ(reference.Assign(Variant(u"-1")), SOk);  // converted to the variable's type
  EXPECT_EQ(cancel.type(), VarType::Long);
  EXPECT_EQ(cancel.longValue(), -1);
  EXPECT_EQ(reference.Assign(Variant(u"x")), DispTypeMismatch);
  EXPECT_EQ(cancel.longValue(), -1);  // unchanged by the failed store

  Variant block;  // a variant passed by reference: any type
  // With false the variable's current type does not bind the store: block goes from empty to text
  // and then to Long.
  Variant untyped = Variant::Reference(&block, false);
  EXPECT_EQ(untyped.Assign(Variant(u"abc")), SOk);
  EXPECT_EQ(block.textValue(), u"abc");
  EXPECT_EQ(untyped.Assign(Variant(3)), SOk);
  EXPECT_EQ(block.type(), VarType::Long);

  // Conversions look through references.
  Variant out;
  // The conversion reads the 3 now held by block, and the result is a plain value with no tie to
  // block.
  EXPECT_EQ(ChangeType(untyped, VarType::Text, &out), SOk);
  EXPECT_EQ(out.textValue(), u"3");
  EXPECT_FALSE(out.isReference());
}

}  // namespace
}  // namespace kolvane
