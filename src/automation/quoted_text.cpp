#include "kolvane/quoted_text.h"

#include <charconv>
#include <cstdio>
#include <string_view>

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

}  // namespace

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

}  // namespace kolvane
