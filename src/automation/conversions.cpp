// Conversions between variant types, as automation hosts expect them.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "automation/text.h"
#include "kolvane/date_conversion.h"
#include "kolvane/scodes.h"
#include "kolvane/variant.h"

namespace kolvane {

namespace {

// A decimal number: [+-]digits[.digits][e[+-]digits], at least one digit before the
// exponent. No hexadecimal, no "inf" or "nan".
std::optional<double> ParseNumber(std::string_view text) {
  text = TrimBlanks(text);
  size_t at = 0;
  // Steps over a run of digits and returns its length, which may be 0.
  auto digits = [&] {
    size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t mantissaDigits = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissaDigits += digits();
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
  // not. Empty text ends here as well, which the call of front() below relies on.
  if (mantissaDigits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The form is already checked, so this mainly catches values outside the range of a double, such
  // as 1e999.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 becomes 0.3, not
// 0.30000000000000004. The exponent sign is a capital E, as in 1E+20.
std::string FormatDouble(double value) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  for (char& c : text) c = c == 'e' ? 'E' : c;
  return text;
}

// Round half to even, as automation turns doubles into integers.
Scode DoubleToLong(double value, int32_t* out) {
  // NaN needs its own test, because comparisons with it are false and it would slip through the
  // range check below.
  if (std::isnan(value)) return DispOverflow;
  double rounded = std::nearbyint(value);
  // A tie goes to the even neighbour by rounding the half and doubling it: 2.5 gives 2 * 1 = 2,
  // and 3.5 gives 2 * 2 = 4.
  if (std::fabs(rounded - value) == 0.5) rounded = 2.0 * std::nearbyint(value / 2.0);
  // Checked after rounding and before the cast, which is undefined for values out of range:
  // 2147483647.4 still fits, while 2147483647.5 rounds up to 2147483648 and overflows.
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return DispOverflow;
  *out = static_cast<int32_t>(rounded);
  return SOk;
}

// The numeric value of a number, boolean or date.
double NumberOf(const Variant& v) {
  switch (v.type()) {
    case VarType::Long:
    case VarType::Boolean:
      return v.longValue();
    case VarType::Double:
    case VarType::Date:
      return v.doubleValue();
    default:
      // Empty ends here, which is how ChangeType turns it into 0 or False.
      return 0;
  }
}

std::optional<bool> ParseBoolean(std::string_view text) {
  text = TrimBlanks(text);
  if (EqualsIgnoringAsciiCase(text, "True") || EqualsIgnoringAsciiCase(text, "#TRUE#")) return true;
  if (EqualsIgnoringAsciiCase(text, "False") || EqualsIgnoringAsciiCase(text, "#FALSE#")) return false;
  // Numbers count as well: "0.0" is false and "-2" is true, while "yes" gives no value.
  if (auto number = ParseNumber(text)) return *number != 0;
  return std::nullopt;
}

Scode FromText(const Text& text, VarType type, Variant* out) {
  if (type == VarType::Text) {
    *out = Variant(text);
    return SOk;
  }
  bool ascii = false;
  std::string narrow = AsciiFromText(text, &ascii);
  // Numbers, booleans and dates are spelled in ASCII here, so one other character is a mismatch.
  // Text to text has already returned and may hold anything.
  if (!ascii) return DispTypeMismatch;
  switch (type) {
    case VarType::Long: {
      auto number = ParseNumber(narrow);
      if (!number) return DispTypeMismatch;
      int32_t value = 0;
      // Going through a double lets "2.5" become 2 and "1e3" become 1000. "3e9" gives
      // DispOverflow, but "1e999" has already failed above as a type mismatch, since no double
      // holds it.
      Scode result = DoubleToLong(*number, &value);
      if (Succeeded(result)) *out = Variant(value);
      return result;
    }
    case VarType::Double: {
      auto number = ParseNumber(narrow);
      if (!number) return DispTypeMismatch;
      *out = Variant(*number);
      return SOk;
    }
    case VarType::Boolean: {
      auto value = ParseBoolean(narrow);
      if (!value) return DispTypeMismatch;
      *out = Variant(*value);
      return SOk;
    }
    case VarType::Date: {
      auto date = ParseOleDate(narrow);
      if (!date) return DispTypeMismatch;
      *out = Variant::FromDate(*date);
      return SOk;
    }
    default:
      return DispTypeMismatch;
  }
}

}  // namespace

// Has no way to report failure: types without a text form, such as Empty and Null, give empty
// text.
Text ToText(const Variant& value) {
  switch (value.type()) {
    case VarType::Text:
      return value.textValue();
    case VarType::Long:
      return TextFromAscii(std::to_string(value.longValue()));
    case VarType::Boolean:
      return value.booleanValue() ? u"True" : u"False";
    case VarType::Double:
      return TextFromAscii(FormatDouble(value.doubleValue()));
    case VarType::Date: {
      auto text = FormatOleDate(value.dateValue());
      // A date that cannot be formatted is shown as its plain number instead.
      return text ? TextFromAscii(*text) : TextFromAscii(FormatDouble(value.dateValue()));
    }
    default:
      return Text();
  }
}

Scode ChangeType(const Variant& in, VarType type, Variant* out) {
  const Variant& v = in.value();
  const VarType from = v.type();
  if (type == VarType::Variant || type == from) {
    *out = v;
    return SOk;
  }
  if (from == VarType::Null || type == VarType::Null || type == VarType::Empty ||
      from == VarType::Bytes || type == VarType::Bytes)
    return DispTypeMismatch;
  if (from == VarType::Text) return FromText(v.textValue(), type, out);
  if (type == VarType::Text) {
    if (from == VarType::Date && !IsOleDateInRange(v.dateValue())) return DispOverflow;
    *out = Variant(ToText(v));
    return SOk;
  }
  // Empty, long, boolean, double and date: through their numeric value.
  const double number = NumberOf(v);
  switch (type) {
    case VarType::Long: {
      int32_t value = 0;
      Scode result = DoubleToLong(number, &value);
      if (Succeeded(result)) *out = Variant(value);
      return result;
    }
    case VarType::Boolean:
      *out = Variant(number != 0);
      return SOk;
    case VarType::Double:
      *out = Variant(number);
      return SOk;
    case VarType::Date:
      if (!IsOleDateInRange(number)) return DispOverflow;
      *out = Variant::FromDate(number);
      return SOk;
    default:
      return DispTypeMismatch;
  }
}

}  // namespace kolvane
