// Paths and texts for the wide-character API: the program's text is UTF-8, and Windows is
// called with its UTF-16 form, so no character is lost on the way.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kolvane::platform {

inline std::wstring WidePath(std::string_view utf8) {
  const std::u16string text = AnsiToText(utf8);
  return std::wstring(text.begin(), text.end());
}

inline std::string AnsiFromWide(std::wstring_view wide) {
  return TextToAnsi(std::u16string(wide.begin(), wide.end()));
}

}  // namespace kolvane::platform
