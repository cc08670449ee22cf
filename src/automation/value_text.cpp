// The text form of one value, shared by the property bag and the registry store:
// "empty", "null", "long 5", "boolean true", "double 1.5", "date 2001-06-15 14:30:20",
// "text \"...\"" (UTF-8 with escapes; code units that UTF-8 cannot carry as \uXXXX).
#include <charconv>
#include <cstdio>

#include "kolvane/date_conversion.h"
#include "kolvane/property_bag.h"
#include "kolvane/quoted_text.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

std::string FormatNumber(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest exact
  return error == std::errc() ? std::string(buffer, end) : "0";
}

template <class Number>
std::optional<Number> ParseWhole(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatValue(const Variant& value) {
  switch (value.type()) {
    case VarType::Null:
      return "null";
    case VarType::Long:
      return "long " + std::to_string(value.longValue());
    case VarType::Boolean:
      return value.booleanValue() ? "boolean true" : "boolean false";
    case VarType::Double:
      return "double " + FormatNumber(value.doubleValue());
    case VarType::Date:
      // The exact value: a formatted date would drop fractions of a second.
      return "date " + FormatNumber(value.dateValue());
    case VarType::Text:
      return "text " + QuoteText(value.textValue());
    default:
      return "empty";
  }
}

std::optional<Variant> ParseValue(std::string_view text) {
  const size_t space = text.find(' ');
  const std::string_view kind = text.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  if (kind == "empty" && rest.empty()) return Variant();
  if (kind == "null" && rest.empty()) return Variant::Null();
  if (kind == "long") {
    if (auto number = ParseWhole<int32_t>(rest)) return Variant(*number);
  } else if (kind == "boolean") {
    if (rest == "true") return Variant(true);
    if (rest == "false") return Variant(false);
  } else if (kind == "double") {
    if (auto number = ParseWhole<double>(rest)) return Variant(*number);
  } else if (kind == "date") {
    if (auto number = ParseWhole<double>(rest)) return Variant::FromDate(*number);
    if (auto date = ParseOleDate(rest)) return Variant::FromDate(*date);
  } else if (kind == "text") {
    if (auto unquoted = UnquoteText(rest)) return Variant(std::move(*unquoted));
  }
  return std::nullopt;
}

}  // namespace kolvane
