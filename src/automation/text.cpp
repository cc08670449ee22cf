/*
 * Compares, trims and converts strings one unit at a time, without regard to locale. Both
 * comparisons fold through LowerAscii, so letters outside A to Z must match exactly.
 */
#include "automation/text.h"

namespace kolvane {

namespace {
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }
}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast stops sign extension: byte 0xE9 has to become 0x00E9, not 0xFFE9.
    if (LowerAscii(text[i]) != LowerAscii(static_cast<unsigned char>(ascii[i]))) return false;
  }
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The result points into the caller's buffer and lives no longer than it; text of blanks alone
// gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

Text TextFromAscii(std::string_view ascii) {
  Text text;
  text.reserve(ascii.size());
  for (char c : ascii) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text;
}

std::string AsciiFromText(std::u16string_view text, bool* ok) {
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    // The first unit outside ASCII ends the conversion and drops what was gathered, so no partial
    // text is returned.
    if (c >= 0x80) {
      *ok = false;
      return {};
    }
    ascii += static_cast<char>(c);
  }
  *ok = true;
  return ascii;
}

}  // namespace kolvane
