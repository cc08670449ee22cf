// The text form of one value, shared by the property bag and the registry store:
// "empty", "null", "long 5", "boolean true", "double 1.5", "date 2001-06-15 14:30:20",
// "text \"...\"" (UTF-8 with escapes; code units that UTF-8 cannot carry as \uXXXX).
#include <charconv>
#include <cstdio>

#include "automation/ole_date.h"
#include "kolvane/property_bag.h"

namespace kolvane {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string QuoteText(const Text& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'"': out += "\\\""; continue;
      case u'\\': out += "\\\\"; continue;
      case u'\n': out += "\\n"; continue;
      case u'\r': out += "\\r"; continue;
      case u'\t': out += "\\t"; continue;
      default: break;
    }
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

// Decodes one UTF-8 sequence at text[*at]; false when it is not valid.
bool DecodeUtf8(std::string_view text, size_t* at, char32_t* out) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || *at + length > text.size()) return false;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[*at + k]);
    if ((next & 0xC0) != 0x80) return false;
    c = c << 6 | (next & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *at += length;
  *out = c;
  return true;
}

std::optional<Text> UnquoteText(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  Text text;
  for (size_t at = 0; at < body.size();) {
    if (body[at] == '"') return std::nullopt;  // an unescaped quote inside
    if (body[at] == '\\') {
      if (at + 1 >= body.size()) return std::nullopt;
      const char kind = body[at + 1];
      at += 2;
      switch (kind) {
        case '"': text += u'"'; break;
        case '\\': text += u'\\'; break;
        case 'n': text += u'\n'; break;
        case 'r': text += u'\r'; break;
        case 't': text += u'\t'; break;
        case 'u': {
          unsigned value = 0;
          if (at + 4 > body.size()) return std::nullopt;
          auto [end, error] = std::from_chars(body.data() + at, body.data() + at + 4, value, 16);
          if (error != std::errc() || end != body.data() + at + 4) return std::nullopt;
          text += static_cast<char16_t>(value);
          at += 4;
          break;
        }
        default:
          return std::nullopt;
      }
      continue;
    }
    char32_t c = 0;
    if (!DecodeUtf8(body, &at, &c)) return std::nullopt;
    if (c >= 0x10000) {
      text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return text;
}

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
