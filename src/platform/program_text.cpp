// The program's text is UTF-8 on every system, with undecodable bytes carried as lone surrogates
// U+DC80..U+DCFF so that any byte string round-trips through UTF-16 exactly.
#include "platform/platform.h"

namespace kolvane::platform {

namespace {

// Length of the valid UTF-8 sequence at s[0..n), or 0 when it is not one (overlong forms,
// surrogates and values above U+10FFFF are not valid).
size_t ValidSequence(const unsigned char* s, size_t n, char32_t* out) {
  unsigned char b = s[0];
  size_t length;
  char32_t cp;
  if (b < 0x80) {
    *out = b;
    return 1;
  } else if (b >= 0xc2 && b <= 0xdf) {
    length = 2;
    cp = b & 0x1f;
  } else if (b >= 0xe0 && b <= 0xef) {
    length = 3;
    cp = b & 0x0f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    length = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3f);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10ffff ||
      (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  *out = cp;
  return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

std::u16string AnsiToText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    size_t length = ValidSequence(s + i, bytes.size() - i, &cp);
    if (length == 0) {
      text += static_cast<char16_t>(0xdc00 | s[i]);  // s[i] >= 0x80 here
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      text += static_cast<char16_t>(0xd800 | (cp >> 10));
      text += static_cast<char16_t>(0xdc00 | (cp & 0x3ff));
    } else {
      text += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return text;
}

std::string TextToAnsi(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == 0) break;
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
        text[i + 1] <= 0xdfff) {
      AppendUtf8(bytes, 0x10000 + ((char32_t(c) - 0xd800) << 10) + (text[i + 1] - 0xdc00));
      ++i;
    } else if (c >= 0xdc80 && c <= 0xdcff) {
      bytes += static_cast<char>(c & 0xff);  // a byte that was not valid UTF-8
    } else if (c >= 0xd800 && c <= 0xdfff) {
      AppendUtf8(bytes, 0xfffd);  // any other lone surrogate has no byte form
    } else {
      AppendUtf8(bytes, c);
    }
  }
  return bytes;
}

}  // namespace kolvane::platform
