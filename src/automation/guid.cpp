/*
 * Converts class identifiers to and from their text form. Writing yields upper-case hexadecimal in
 * braces; reading accepts either case, with or without braces. The reader gathers 16 bytes in text
 * order and fills the Guid only once the whole text has passed, so a failure leaves the caller's
 * value untouched.
 */
#include <cstdio>

#include "kolvane/dispatch.h"

namespace kolvane {

std::string GuidToString(const Guid& g) {
  // The text is 38 characters plus the terminator, which fits in 40.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buffer;
}

bool GuidFromString(std::string_view text, Guid* guid) {
  // One brace alone makes 37 characters and fails the length test below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k, ++i) {
      char c = text[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0 || i == 8 || i == 13 || i == 18 || i == 23) return false;
      value = value * 16 + digit;
    }
    bytes[count++] = static_cast<uint8_t>(value);
  }
  // The first three fields are written most significant byte first: bytes 12 34 56 78 give data1
  // 0x12345678.
  guid->data1 = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid->data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->data4[i] = bytes[8 + i];
  return true;
}

}  // namespace kolvane
