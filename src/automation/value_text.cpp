// The text form of one value, shared by the property bag and the registry store:
// "empty", "null", "long 5", "boolean true", "double 1.5", "date 2001-06-15 14:30:20",
// "text \"...\"" (UTF-8 with escapes; code units that UTF-8 cannot carry as \uXXXX).
#include <charconv>
#include <cstdio>

#include "automation/ole_date.h"
#include "kolvane/property_bag.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

const char* NamedEscape(char16_t c) {
  switch (c) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
    case u'\n': return "\\n";
    case u'\r': return "\\r";
    case u'\t': return "\\t";
    default: return nullptr;
  }
}

// Runs of ordinary characters go out as UTF-8 (the system code page); quotes, backslashes,
// control characters and lone surrogates, which UTF-8 cannot carry, as escapes.
std::string QuoteText(const Text& text) {
  std::string out = "\"";
  size_t runStart = 0;
  auto flushRun = [&](size_t end) {
    out += platform::TextToAnsi(std::u16string_view(text).substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // a pair is an ordinary character
      continue;
    }
    const char* named = NamedEscape(c);
    const bool numbered = c < 0x20 || c == 0x7F || IsHighSurrogate(c) || IsLowSurrogate(c);
    if (named == nullptr && !numbered) continue;
    flushRun(i);
    runStart = i + 1;
    if (named != nullptr) {
      out += named;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  flushRun(text.size());
  return out + "\"";
}

// A run of the file's bytes as text; false when it is not valid UTF-8 (the code page carries
// such bytes as lone low surrogates, which valid UTF-8 never gives).
bool AppendUtf8Run(std::string_view bytes, Text* text) {
  const Text run = platform::AnsiToText(bytes);
  for (size_t i = 0; i < run.size(); ++i) {
    if (IsHighSurrogate(run[i]) && i + 1 < run.size() && IsLowSurrogate(run[i + 1])) {
      ++i;
    } else if (IsLowSurrogate(run[i]) || IsHighSurrogate(run[i])) {
      return false;
    }
  }
  *text += run;
  return true;
}

std::optional<Text> UnquoteText(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  Text text;
  while (!body.empty()) {
    const size_t special = body.find_first_of("\\\"");
    if (!AppendUtf8Run(body.substr(0, special), &text)) return std::nullopt;
    if (special == std::string_view::npos) break;
    if (body[special] == '"' || special + 1 >= body.size()) return std::nullopt;  // bare quote
    const char kind = body[special + 1];
    body.remove_prefix(special + 2);
    switch (kind) {
      case '"': text += u'"'; break;
      case '\\': text += u'\\'; break;
      case 'n': text += u'\n'; break;
      case 'r': text += u'\r'; break;
      case 't': text += u'\t'; break;
      case 'u': {
        unsigned value = 0;
        if (body.size() < 4) return std::nullopt;
        auto [end, error] = std::from_chars(body.data(), body.data() + 4, value, 16);
        if (error != std::errc() || end != body.data() + 4) return std::nullopt;
        text += static_cast<char16_t>(value);
        body.remove_prefix(4);
        break;
      }
      default:
        return std::nullopt;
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
